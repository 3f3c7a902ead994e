"""`./dev call CHANNEL METHOD [ARGS-JSON]`: one method call to the running
app through the stand-in Dart program's driver port; prints the decoded
envelope as one JSON line.

The port: --port N, else TESSARY_DRIVER_PORT when it is a number from 1 to
65535, else the number in the file TESSARY_DRIVER_PORT_FILE (a Linux path),
else the port the running `./dev run` noted (./dev passes its file as
TESSARY_DEV_DRIVER_PORT_FILE).
Connecting replaces any other driver client of the app. The JSON form of
the arguments and of the answer is described in json_mapping.py.

Exit code: 0 for success, 1 for an error or not-implemented answer, 2 when
the call could not be made.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import driver  # noqa: E402
import json_mapping  # noqa: E402
import standard_codec  # noqa: E402

# Exit code when the call, or the connection, could not be made.
CANNOT = 2


class CannotConnect(Exception):
    """A line for the user saying why no connection was made."""


def _port_number(text):
    try:
        number = int(text, 10)
    except ValueError:
        return None
    return number if 1 <= number <= 65535 else None


def find_port(explicit):
    """The driver port from --port, TESSARY_DRIVER_PORT or its port file."""
    if explicit is not None:
        port = _port_number(explicit)
        if port is None:
            raise CannotConnect(f"--port {explicit} is not a port number (1-65535)")
        return port
    value = os.environ.get("TESSARY_DRIVER_PORT")
    port_file = os.environ.get("TESSARY_DRIVER_PORT_FILE")
    if value is not None and value != "0":
        port = _port_number(value)
        if port is None:
            raise CannotConnect(f"TESSARY_DRIVER_PORT={value} is not a port number (1-65535)")
        return port
    if port_file:
        try:
            return driver.read_port_file(port_file, timeout=5)
        except (TimeoutError, ValueError):
            raise CannotConnect(f"no port number in {port_file}: is the app running "
                                "with TESSARY_DRIVER_PORT=0 and this port file?") from None
    if value == "0":
        raise CannotConnect("TESSARY_DRIVER_PORT is 0 (a free port): set "
                            "TESSARY_DRIVER_PORT_FILE to the file the app wrote its port to, "
                            "or pass --port")
    noted = os.environ.get("TESSARY_DEV_DRIVER_PORT_FILE")
    if noted:
        try:
            # A `./dev run` just started notes the port once its app is up.
            return driver.read_port_file(noted, timeout=5)
        except (TimeoutError, ValueError):
            pass
    raise CannotConnect("no driver port: start the app with ./dev run, or set "
                        "TESSARY_DRIVER_PORT (the port the app was started with) or "
                        "TESSARY_DRIVER_PORT_FILE, or pass --port")


def connect(explicit_port, timeout):
    """A driver client of the running app, or CannotConnect."""
    port = find_port(explicit_port)
    try:
        return driver.DriverClient(port, timeout=timeout)
    except ConnectionRefusedError:
        raise CannotConnect(f"no app listens on port {port}; start one with "
                            f"TESSARY_DRIVER_PORT={port} ./dev run") from None
    except OSError as error:
        raise CannotConnect(f"cannot connect to port {port}: {error}") from None


def port_options(parser):
    # A string, so that a bad number gets this tool's message, not argparse's.
    parser.add_argument("--port", default=None, help="the driver port (1-65535)")
    parser.add_argument("--timeout", type=float, default=30.0)


def main(argv):
    parser = argparse.ArgumentParser(prog="./dev call", description=__doc__.splitlines()[0])
    parser.add_argument("channel")
    parser.add_argument("method")
    parser.add_argument("arguments", nargs="?", default=None,
                        help="the method's arguments as JSON (default: null)")
    port_options(parser)
    options = parser.parse_args(argv)
    try:
        arguments = None
        if options.arguments is not None:
            arguments = json_mapping.from_json(json_mapping.loads(options.arguments))
        message = standard_codec.encode_method_call(options.method, arguments)
    except (ValueError, standard_codec.CodecError) as error:
        print(f"dev call: bad arguments: {error}", file=sys.stderr)
        return CANNOT
    try:
        client = connect(options.port, options.timeout)
        reply = client.send(options.channel, message)
        client.close_connection()
        envelope = standard_codec.decode_envelope(reply, pairs=True)
    except CannotConnect as error:
        print(f"dev call: {error}", file=sys.stderr)
        return CANNOT
    except (OSError, TimeoutError, driver.DriverError) as error:
        print(f"dev call: {error}", file=sys.stderr)
        return CANNOT
    except standard_codec.CodecError as error:
        print(f"dev call: the reply is not a method-call envelope: {error}", file=sys.stderr)
        return CANNOT
    print(json_mapping.dumps(json_mapping.envelope_to_json(envelope)))
    return 0 if isinstance(envelope, standard_codec.Success) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
