"""`./dev call CHANNEL METHOD [ARGS-JSON]`: one method call to the running
app through the stand-in Dart program's driver port; prints the decoded
envelope as one JSON line.

The port: --port N, else TESSARY_DRIVER_PORT when it is a number from 1 to
65535, else the number in the file TESSARY_DRIVER_PORT_FILE (a Linux path).
Connecting replaces any other driver client of the app. The JSON form of
the arguments and of the answer is described in json_mapping.py.

Exit code: 0 for success, 1 for an error or not-implemented answer, 2 when
the call could not be made.
"""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import driver  # noqa: E402
import json_mapping  # noqa: E402
import standard_codec  # noqa: E402


def find_port(explicit):
    if explicit is not None:
        return explicit
    value = os.environ.get("TESSARY_DRIVER_PORT", "")
    if value.isdigit() and 1 <= int(value) <= 65535:
        return int(value)
    port_file = os.environ.get("TESSARY_DRIVER_PORT_FILE")
    if port_file:
        return driver.read_port_file(port_file, timeout=5)
    raise SystemExit("dev call: set TESSARY_DRIVER_PORT (the port the app was started with) "
                     "or TESSARY_DRIVER_PORT_FILE, or pass --port")


def main(argv):
    parser = argparse.ArgumentParser(prog="./dev call", description=__doc__.splitlines()[0])
    parser.add_argument("channel")
    parser.add_argument("method")
    parser.add_argument("arguments", nargs="?", default=None,
                        help="the method's arguments as JSON (default: null)")
    parser.add_argument("--port", type=int, default=None)
    parser.add_argument("--timeout", type=float, default=30.0)
    options = parser.parse_args(argv)
    try:
        arguments = None
        if options.arguments is not None:
            arguments = json_mapping.from_json(json.loads(options.arguments))
        message = standard_codec.encode_method_call(options.method, arguments)
    except (ValueError, standard_codec.CodecError) as error:
        print(f"dev call: bad arguments: {error}", file=sys.stderr)
        return 2
    try:
        client = driver.DriverClient(find_port(options.port), timeout=options.timeout)
        reply = client.send(options.channel, message)
        client.close_connection()
        envelope = standard_codec.decode_envelope(reply)
    except (OSError, TimeoutError, driver.DriverError) as error:
        print(f"dev call: {error}", file=sys.stderr)
        return 2
    except standard_codec.CodecError as error:
        print(f"dev call: the reply is not a method-call envelope: {error}", file=sys.stderr)
        return 2
    print(json.dumps(json_mapping.envelope_to_json(envelope), ensure_ascii=False))
    return 0 if isinstance(envelope, standard_codec.Success) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
