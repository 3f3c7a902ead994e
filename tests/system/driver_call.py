"""`./dev call CHANNEL METHOD [ARGS-JSON]`: one method call to the running
app through the stand-in Dart program's driver port; prints the decoded
envelope as one JSON line.

The port: --port N, else TESSARY_DRIVER_PORT when it is a number from 1 to
65535, else the number in the file TESSARY_DRIVER_PORT_FILE (a Linux path),
else the port the running `./dev run` noted (./dev passes its state folder
as TESSARY_DEV_STATE_DIR). While a `./dev run` is still starting its app
(building it, say), the call waits for it, at most the seconds ./dev
passes as TESSARY_DEV_START_WAIT_S, and says so in one line. A port file
whose app has ended counts as none.
The call says first that it only calls, so other driver clients (a
`./dev listen`) go on and the messages the app kept stay for a listener.
The JSON form of the arguments and of the answer is described in
json_mapping.py.

Exit code: 0 for success, 1 for an error or not-implemented answer, 2 when
the call could not be made.
"""
import argparse
import os
import pathlib
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import driver  # noqa: E402
import json_mapping  # noqa: E402
import standard_codec  # noqa: E402

# Exit code when the call, or the connection, could not be made.
CANNOT = 2
# Deeper arguments are refused here rather than half-way through the codec
# (the app's decoder takes 512 levels; Python's recursion less).
MAX_JSON_DEPTH = 256


class CannotConnect(Exception):
    """A line for the user saying why no connection was made."""


class NoApp(CannotConnect):
    """No port was given and no `./dev run` runs."""


# A `./dev run` started just before this client (`./dev run &` and the call
# on the next line) may not have noted itself yet: it is looked for this
# long before "none is starting" is said.
NOTE_GRACE_S = 2.0


def _port_number(text):
    try:
        number = int(text, 10)
    except ValueError:
        return None
    return number if 1 <= number <= 65535 else None


def _read_number(path):
    """The port in a port file (it is written whole), or None."""
    try:
        return _port_number(pathlib.Path(path).read_text(encoding="ascii").strip())
    except (OSError, UnicodeDecodeError):
        return None


def _process_start(pid):
    """A running process's start time, which with its pid names it even
    after the pid is reused; None once it has ended."""
    try:
        stat = pathlib.Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    fields = stat.rsplit(")", 1)[1].split()
    return None if fields[0] == "Z" else fields[19]


class DevRun:
    """What the state folder of `./dev` says about its `./dev run`."""

    def __init__(self, state_dir):
        self.folder = pathlib.Path(state_dir) if state_dir else None

    def _note(self, name):
        if self.folder is None:
            return None
        try:
            return (self.folder / name).read_text().split()
        except OSError:
            return None

    def owner(self):
        """The pid of the live `./dev run` of the build folder, or None."""
        note = self._note("run-owner")
        if not note or len(note) < 2 or not note[0].isdigit():
            return None
        return int(note[0]) if _process_start(note[0]) == note[-1] else None

    def starting(self):
        """The pid of a live `./dev run` whose app is not reachable yet."""
        pid = self.owner()
        return pid if pid is not None and self._note("run-ready") != self._note("run-owner") \
            else None

    def port_file(self):
        return self.folder / "driver-port" if self.folder is not None else None


def find_port(explicit, run):
    """(port, where it came from) from --port, TESSARY_DRIVER_PORT, its port
    file or the note of a running `./dev run`."""
    if explicit is not None:
        port = _port_number(explicit)
        if port is None:
            raise CannotConnect(f"--port {explicit} is not a port number (1-65535)")
        return port, None
    value = os.environ.get("TESSARY_DRIVER_PORT")
    port_file = os.environ.get("TESSARY_DRIVER_PORT_FILE")
    if value is not None and value != "0":
        port = _port_number(value)
        if port is None:
            raise CannotConnect(f"TESSARY_DRIVER_PORT={value} is not a port number (1-65535)")
        return port, None
    if port_file:
        port = _read_number(port_file)
        if port is None:
            raise CannotConnect(f"no port number in {port_file}: is the app running "
                                "with TESSARY_DRIVER_PORT=0 and this port file?")
        return port, port_file
    if value == "0":
        raise CannotConnect("TESSARY_DRIVER_PORT is 0 (a free port): set "
                            "TESSARY_DRIVER_PORT_FILE to the file the app wrote its port to, "
                            "or pass --port")
    if run.owner() is not None:
        port = _read_number(run.port_file())
        if port is not None:
            return port, run.port_file()
        raise CannotConnect("the running ./dev run has noted no driver port")
    raise NoApp("no app is running and none is starting: start one with ./dev run "
                        "(for an app started otherwise, set TESSARY_DRIVER_PORT or "
                        "TESSARY_DRIVER_PORT_FILE, or pass --port)")


def _open(port, source, timeout, listen):
    try:
        return driver.DriverClient(port, timeout=timeout, listen=listen)
    except ConnectionRefusedError:
        if source is not None:
            raise CannotConnect(f"no app is running: {source} names port {port}, where "
                                "nothing listens (the app that wrote it has ended)") from None
        raise CannotConnect(f"no app listens on port {port}; start one with "
                            f"TESSARY_DRIVER_PORT={port} ./dev run") from None
    except OSError as error:
        raise CannotConnect(f"cannot connect to port {port}: {error}") from None


def connect(explicit_port, timeout, listen, tool):
    """A driver client of the running app, or CannotConnect. While a
    `./dev run` is starting its app, waits for it (one line on standard
    error says so)."""
    run = DevRun(os.environ.get("TESSARY_DEV_STATE_DIR"))
    wait_min = int(os.environ.get("TESSARY_DEV_START_WAIT_S", "0")) // 60
    waited_for = None
    deadline = time.monotonic() + wait_min * 60
    grace_end = time.monotonic() + (NOTE_GRACE_S if run.folder is not None else 0)
    while True:
        starting = run.starting()
        try:
            return _open(*find_port(explicit_port, run), timeout, listen)
        except CannotConnect as error:
            if isinstance(error, NoApp) and waited_for is None and time.monotonic() < grace_end:
                time.sleep(0.1)
                continue
            # Only a run that was still starting before this try is waited for:
            # one whose app was up already has nothing more to bring.
            if starting is None:
                if waited_for is not None and run.owner() is None:
                    raise CannotConnect(f"./dev run (pid {waited_for}) ended before its app "
                                        "opened the driver port; see its output") from None
                raise
            if waited_for is None:
                waited_for = starting
                print(f"{tool}: waiting for the app that ./dev run (pid {starting}) is "
                      f"starting (at most {wait_min} min)", file=sys.stderr,
                      flush=True)
            if time.monotonic() > deadline:
                raise CannotConnect(f"the app that ./dev run (pid {starting}) is starting "
                                    f"opened no driver port in {wait_min} min") \
                    from None
            time.sleep(0.25)


def json_depth(value):
    """How deeply arrays and objects nest in a parsed JSON value."""
    deepest, pending = 0, [(value, 1)]
    while pending:
        item, depth = pending.pop()
        children = item.values() if isinstance(item, dict) else \
            item if isinstance(item, list) else None
        if children is None:
            continue
        deepest = max(deepest, depth)
        pending.extend((child, depth + 1) for child in children)
    return deepest


def read_arguments(text):
    """The codec value of ARGS-JSON; ValueError says what is wrong with it."""
    try:
        parsed = json_mapping.loads(text)
    except RecursionError:
        parsed = None
        depth = None
    else:
        depth = json_depth(parsed)
    if depth is None or depth > MAX_JSON_DEPTH:
        raise ValueError(f"arrays and objects nest more than {MAX_JSON_DEPTH} levels deep")
    return json_mapping.from_json(parsed)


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
            arguments = read_arguments(options.arguments)
        message = standard_codec.encode_method_call(options.method, arguments)
    except (ValueError, standard_codec.CodecError) as error:
        print(f"dev call: bad arguments: {error}", file=sys.stderr)
        return CANNOT
    try:
        client = connect(options.port, options.timeout, listen=False, tool="dev call")
        reply = client.send(options.channel, message)
        client.close_connection()
        envelope = standard_codec.decode_envelope(reply, pairs=True)
        printed = json_mapping.dumps(json_mapping.envelope_to_json(envelope))
    except CannotConnect as error:
        print(f"dev call: {error}", file=sys.stderr)
        return CANNOT
    except (OSError, TimeoutError, driver.DriverError) as error:
        print(f"dev call: {error}", file=sys.stderr)
        return CANNOT
    except standard_codec.CodecError as error:
        print(f"dev call: the reply is not a method-call envelope: {error}", file=sys.stderr)
        return CANNOT
    except RecursionError:
        print("dev call: the reply nests too deeply to print", file=sys.stderr)
        return CANNOT
    print(printed)
    return 0 if isinstance(envelope, standard_codec.Success) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
