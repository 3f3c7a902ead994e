"""Starting Windows programs of the build under Wine, for the system tests.

`./dev test` exports TESSARY_BUILD (the folder of tessary.exe and its DLLs),
WINEPREFIX, WINEARCH, WINEDEBUG and DISPLAY before pytest starts.
"""
import os
import pathlib
import subprocess

BUILD = pathlib.Path(os.environ.get("TESSARY_BUILD", "build/bin")).resolve()


def wine_environment(**extra):
    env = dict(os.environ)
    env.update({k: str(v) for k, v in extra.items()})
    return env


def never_started(returncode, *outputs):
    """Whether Wine could not start a program at all: now and then, under
    load, the address it needs for the shared user data page is taken, and
    it exits 1 before the program has run, silent with WINEDEBUG=-all."""
    return returncode == 1 and not any(outputs)


def run(program, *args, timeout=60, env=None, cwd=None):
    """Runs a program of the build to its end; returns the CompletedProcess.
    A program Wine could not start is started again (three tries at most);
    every program run this way prints something or exits otherwise than 1."""
    for _ in range(3):
        done = subprocess.run(
            ["wine", str(BUILD / program), *map(str, args)],
            cwd=cwd or BUILD,
            env=env or wine_environment(),
            stdin=subprocess.DEVNULL,
            capture_output=True,
            timeout=timeout,
        )
        if not never_started(done.returncode, done.stdout, done.stderr):
            break
    return done


def start(program, *args, env=None, cwd=None):
    """Starts a program of the build and returns the Popen; the caller ends it."""
    return subprocess.Popen(
        ["wine", str(BUILD / program), *map(str, args)],
        cwd=cwd or BUILD,
        env=env or wine_environment(),
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
    )


def thread_stacks(timeout=120):
    """Every thread's stack in the prefix's programs of the build, as Wine's
    debugger prints them: what a test that waited in vain shows of where
    the app stands. Empty when the debugger cannot say."""
    env = wine_environment()
    # The suite turns the debugger off so that a fault ends a program at once.
    env["WINEDLLOVERRIDES"] = ";".join(
        part for part in env.get("WINEDLLOVERRIDES", "").split(";")
        if not part.startswith("winedbg"))
    try:
        done = subprocess.run(["winedbg", "--command", "bt all"], cwd=BUILD, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    except (OSError, subprocess.TimeoutExpired):
        return ""
    text = done.stdout.decode(errors="replace")
    ours = str(BUILD).replace("/", "\\")
    # Only the threads of programs of this build; Wine's own services say nothing here.
    kept, keep = [], False
    for line in text.splitlines():
        if line.startswith("Backtracing for thread"):
            keep = ours in line
        if keep:
            kept.append(line)
    return "\n".join(kept)
