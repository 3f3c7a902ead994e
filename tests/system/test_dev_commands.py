"""`./dev` as a newcomer meets it: its messages and exit codes when a
command cannot do its job, what `./dev env` exports, and what the build
pins and builds for `./dev run`."""
import os
import pathlib
import re
import socket
import subprocess

import pytest

import dev_command
import pe_image
import wine


def free_port():
    """A port nothing listens on (bound once, then released)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


UNREACHABLE = free_port()
STALE_PORT_FILE = f"/tmp/tessary-stale-driver-port-{os.getpid()}"
pathlib.Path(STALE_PORT_FILE).write_text(str(UNREACHABLE))


# (arguments, environment changes, exit code, line on standard error)
@pytest.mark.parametrize("args, env, code, message", [
    (["c", "m"], {}, 2, "no app is running and none is starting: start one with ./dev run (for "
                        "an app started otherwise, set TESSARY_DRIVER_PORT or "
                        "TESSARY_DRIVER_PORT_FILE, or pass --port)"),
    # A port file left by an app that has ended counts as none.
    (["c", "m"], {"TESSARY_DRIVER_PORT_FILE": STALE_PORT_FILE}, 2,
     f"no app is running: {STALE_PORT_FILE} names port {UNREACHABLE}, where nothing listens "
     "(the app that wrote it has ended)"),
    (["c", "m"], {"TESSARY_DRIVER_PORT": "99999"}, 2,
     "TESSARY_DRIVER_PORT=99999 is not a port number (1-65535)"),
    (["c", "m"], {"TESSARY_DRIVER_PORT": "0"}, 2,
     "TESSARY_DRIVER_PORT is 0 (a free port): set TESSARY_DRIVER_PORT_FILE to the file the app "
     "wrote its port to, or pass --port"),
    (["--port", "0", "c", "m"], {}, 2, "--port 0 is not a port number (1-65535)"),
    (["--port", "70000", "c", "m"], {}, 2, "--port 70000 is not a port number (1-65535)"),
    (["--port", "-1", "c", "m"], {}, 2, "--port -1 is not a port number (1-65535)"),
    (["--port", UNREACHABLE, "c", "m"], {}, 2,
     f"no app listens on port {UNREACHABLE}; start one with "
     f"TESSARY_DRIVER_PORT={UNREACHABLE} ./dev run"),
    (["--port", UNREACHABLE, "c", "m", "{"], {}, 2, "bad arguments"),
    (["--port", UNREACHABLE, "c", "m", "[" * 500 + "]" * 500], {}, 2,
     "dev call: bad arguments: arrays and objects nest more than 256 levels deep"),
    (["--port", UNREACHABLE, "c", "m", '{"a":' * 5000 + "1" + "}" * 5000], {}, 2,
     "dev call: bad arguments: arrays and objects nest more than 256 levels deep"),
])
def test_a_call_that_cannot_be_made_says_why_and_exits_2(args, env, code, message):
    changes = {"TESSARY_DRIVER_PORT": None, "TESSARY_DRIVER_PORT_FILE": None, **env}
    done = dev_command.run("call", *args, env=dev_command.environment(**changes))
    assert (done.returncode, done.stdout) == (code, "")
    assert message in done.stderr and "Traceback" not in done.stderr
    assert done.stderr.count("\n") == 1


def test_listen_finds_its_port_as_call_does():
    done = dev_command.run("listen", "--port", UNREACHABLE)
    assert done.returncode == 2
    assert done.stderr == (f"dev listen: no app listens on port {UNREACHABLE}; start one with "
                           f"TESSARY_DRIVER_PORT={UNREACHABLE} ./dev run\n")


def test_stop_says_when_it_found_no_app(tmp_path):
    done = dev_command.run("stop", env=dev_command.environment(
        DISPLAY=None, TESSARY_BUILD_DIR=tmp_path / "build"))
    assert (done.returncode, done.stderr) == (0, "dev: found no app to close\n")


# Windows takes 32,767 characters with the ending null, the quoted program
# path included: one more and the app would not start at all.
def test_a_launch_whose_command_line_windows_would_refuse_says_why_and_exits_2():
    program = '"Z:' + str(wine.BUILD / "tessary.exe").replace("/", "\\") + '"'
    too_long = "x" * (32767 - len(program) - 1)  # with the space before it
    done = dev_command.run("run", too_long, env=dev_command.environment(DISPLAY=None))
    assert done.returncode == 2, done.stderr
    assert done.stderr == (
        f"dev: the command line of tessary.exe would be {32767} characters and its ending null, "
        "past Windows' limit of 32,767: Windows would not start it; pass fewer or shorter "
        "arguments\n")


def test_an_unknown_command_is_named_before_the_usage():
    done = dev_command.run("frobnicate")
    assert done.returncode == 2
    first, second = done.stderr.splitlines()[:2]
    assert (first, second) == ("dev: unknown command: frobnicate",
                               "usage: ./dev COMMAND [ARGS...]")
    for command in ["run", "echo-host", "stop", "test", "unit", "system", "call", "listen"]:
        assert re.search(rf"^  {command} ", done.stderr, re.M), command


def test_a_screenshot_without_a_display_fails_and_writes_nothing(tmp_path):
    # A build folder of its own: no display of an earlier command to use.
    env = dev_command.environment(DISPLAY=None, TESSARY_BUILD_DIR=tmp_path / "build")
    done = dev_command.run("screenshot", tmp_path / "shot.png", env=env)
    assert done.returncode == 1
    assert done.stderr.endswith(
        "dev: no display to take a picture of: start the app with ./dev run (or set DISPLAY)\n")
    assert not (tmp_path / "shot.png").exists()


def test_env_exports_what_dev_runs_programs_with():
    done = dev_command.run("env")
    assert done.returncode == 0, done.stderr
    script = done.stdout + 'env -0\n'
    shown = subprocess.run(["bash", "-c", script], env={"PATH": os.environ["PATH"]},
                           capture_output=True, check=True).stdout.decode()
    exported = dict(entry.split("=", 1) for entry in shown.split("\0") if "=" in entry)
    expected = {name: os.environ[name] for name in
                ["WINEDEBUG", "WINEARCH", "WINEDLLOVERRIDES", "DISPLAY", "TESSARY_BUILD"]}
    expected["WINEPREFIX"] = str(dev_command.BUILD_DIR / "wine")
    assert {name: exported.get(name) for name in expected} == expected


def test_cmake_uses_the_python_dev_uses():
    cache = (dev_command.BUILD_DIR / "CMakeCache.txt").read_text().splitlines()
    found = dict(re.match(r"([\w-]+):\w+=(.*)", line).groups() for line in cache
                 if re.match(r"_?Python3?_EXECUTABLE:", line))
    assert found and set(found.values()) == {"/usr/bin/python3"}, found


def test_run_builds_the_app_and_what_it_loads_and_no_test_program():
    commands = subprocess.run(["ninja", "-C", str(dev_command.BUILD_DIR), "-t", "commands",
                               "tessary_app"], capture_output=True, text=True, check=True).stdout
    built = set(re.findall(r"-o (bin/[\w./]+\.(?:exe|dll|so))\b", commands))
    # The image's own DLLs, and theirs in turn, are what the app loads first
    # (Windows matches DLL names without regard to case).
    ours = {path.name.lower(): path.name for path in wine.BUILD.glob("*.dll")}
    loads = {"bin/tessary.exe", "bin/data/app.so", "bin/winrt_standin.dll"}
    pending = ["tessary.exe"]
    while pending:
        for library in pe_image.PeImage(wine.BUILD / pending.pop()).imports():
            name = ours.get(library.lower())
            if name is not None and f"bin/{name}" not in loads:
                loads.add(f"bin/{name}")
                pending.append(name)
    assert len(loads) > 30
    assert loads <= built, loads - built
    assert not [name for name in built if re.search(r"(_test|_probe|_host)\.exe$", name)]
