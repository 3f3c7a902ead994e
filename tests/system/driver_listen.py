"""`./dev listen`: prints each message the app's native side sends to the
Dart program (for example "onNewArgs" on "channel/tech.corvanta.tessary"),
one JSON line each, in arrival order, until the connection ends:

    {"channel": "...", "method": "onNewArgs", "arguments": [...]}

for a method call, {"channel": "...", "message": VALUE} for a message that is
one standard-codec value, and {"channel": "...", "bytes": "<Base64>"} for
anything else. Values use the JSON form of `./dev call` (json_mapping.py).

The port is found as for `./dev call`, waiting as it does for an app a
`./dev run` is starting. Every listener sees every message the app sends
while it is connected, whatever calls are made meanwhile; the app keeps
messages that arrive while no listener is connected and hands them to the
next one, so a listener started late still sees them.

Exit code: 0 when the connection ended or --count messages were printed, 2
when no connection could be made.
"""
import argparse
import base64
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import driver  # noqa: E402
import driver_call  # noqa: E402
import json_mapping  # noqa: E402
import standard_codec  # noqa: E402

# Clients the app serves at once; a newer one past it closes the oldest.
DRIVER_CLIENT_LIMIT = 8


def describe(channel, payload):
    """The JSON object printed for one message."""
    try:
        method, arguments = standard_codec.decode_method_call(payload, pairs=True)
        return {"channel": channel, "method": method,
                "arguments": json_mapping.to_json(arguments)}
    except standard_codec.CodecError:
        pass
    try:
        value = standard_codec.decode_message(payload, pairs=True)
        return {"channel": channel, "message": json_mapping.to_json(value)}
    except standard_codec.CodecError:
        return as_bytes(channel, payload)


def as_bytes(channel, payload):
    return {"channel": channel, "bytes": base64.b64encode(payload).decode("ascii")}


def line_for(channel, payload):
    """The line printed for one message; one nested too deeply to write as
    JSON here is printed as its bytes."""
    try:
        return json_mapping.dumps(describe(channel, payload))
    except RecursionError:
        return json_mapping.dumps(as_bytes(channel, payload))


def main(argv):
    parser = argparse.ArgumentParser(prog="./dev listen", description=__doc__.splitlines()[0])
    driver_call.port_options(parser)
    parser.add_argument("--count", type=int, default=None,
                        help="stop after this many messages")
    options = parser.parse_args(argv)
    try:
        client = driver_call.connect(options.port, options.timeout, listen=True,
                                     tool="dev listen")
    except driver_call.CannotConnect as error:
        print(f"dev listen: {error}", file=sys.stderr)
        return driver_call.CANNOT
    printed = 0
    try:
        while options.count is None or printed < options.count:
            try:
                message = client.next_message()
            except TimeoutError:
                continue  # quiet for a while: keep listening
            print(line_for(message["channel"], message["payload"]), flush=True)
            printed += 1
    except driver.DriverError:
        print("dev listen: the connection ended (the app closed, or more than "
              f"{DRIVER_CLIENT_LIMIT} newer driver clients connected)", file=sys.stderr)
    except KeyboardInterrupt:
        pass
    finally:
        client.close_connection()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
