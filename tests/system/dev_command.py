"""Running the repository's `./dev` from system tests, as a user would."""
import os
import pathlib
import subprocess

import wine

DEV = pathlib.Path(os.environ.get("TESSARY_SOURCE", pathlib.Path(__file__).parents[2])) / "dev"
# The build folder `./dev` uses: the one whose bin/ the tests run.
BUILD_DIR = wine.BUILD.parent
STATE_DIR = BUILD_DIR / ".dev"


def environment(**changes):
    """The tests' environment with `changes`; a value of None removes the
    variable."""
    env = dict(os.environ)
    env["TESSARY_BUILD_DIR"] = str(BUILD_DIR)
    for name, value in changes.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = str(value)
    return env


def run(*args, env=None, timeout=120):
    """`./dev ARGS` to its end; the CompletedProcess, output as text."""
    return subprocess.run([str(DEV), *map(str, args)], env=env or environment(),
                          stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=timeout)


def _start_time(pid):
    """A running process's start time: with its pid it names one process
    even after the pid is reused."""
    try:
        stat = pathlib.Path(f"/proc/{pid}/stat").read_text()
    except (FileNotFoundError, ProcessLookupError):
        return None
    fields = stat.rsplit(")", 1)[1].split()
    return None if fields[0] == "Z" else fields[19]  # an ended, unreaped one is gone


def noted(name):
    """(pid, start time) of the process noted in the state file `name` (first
    and last fields, as `./dev` writes them) while it still runs, else None."""
    try:
        fields = (STATE_DIR / name).read_text().split()
        process = (int(fields[0]), fields[-1])
    except (FileNotFoundError, IndexError, ValueError):
        return None
    return process if runs(process) else None


def runs(process):
    """Whether the process `noted` returned still runs."""
    return _start_time(process[0]) == process[1]
