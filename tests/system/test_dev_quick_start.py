"""The README's quick start, pasted as one script: its first ```sh block
after "## Quick start" runs with bash from the repository's root, and the
```text block after it is what it prints. A `dev: ` line there is one of
`./dev`'s own on standard error (`...` stands for any text); every other
line is an answer on standard output, in that order."""
import re
import subprocess

import pytest

import dev_command

README = dev_command.DEV.parent / "README.md"


def quick_start():
    """(script, expected output) from the README."""
    text = README.read_text(encoding="utf-8")
    section = re.search(r"^## Quick start\n(.*?)(?=^## |\Z)", text, re.M | re.S)
    assert section, "the README has no '## Quick start'"
    script = re.search(r"^```sh\n(.*?)^```", section.group(1), re.M | re.S)
    assert script, "the quick start has no ```sh block"
    output = re.search(r"^```text\n(.*?)^```", section.group(1)[script.end():], re.M | re.S)
    assert output, "the quick start's script has no ```text block after it"
    return script.group(1), output.group(1).splitlines()


def matches(pattern, line):
    return re.fullmatch(".*".join(map(re.escape, pattern.split("..."))), line) is not None


def test_the_quick_start_pasted_as_one_script_prints_what_the_readme_shows(tmp_path):
    if dev_command.noted("run-owner"):
        pytest.skip("a ./dev run of this build folder is running")
    script, expected = quick_start()
    # Only what `./dev` itself needs: the build folder the tests use, and no
    # display, driver port or Wine settings of the tests'.
    env = dev_command.environment(HOME=tmp_path, DISPLAY=None, TESSARY_DRIVER_PORT=None,
                                  TESSARY_DRIVER_PORT_FILE=None, WINEPREFIX=None)
    try:
        done = subprocess.run(["bash", "-c", script], cwd=dev_command.DEV.parent, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=900)
    finally:
        if dev_command.noted("run-owner"):
            dev_command.run("stop")
    answers = [line for line in expected if not line.startswith("dev: ")]
    assert done.stdout.splitlines() == answers, done.stderr
    said = done.stderr.splitlines()
    for pattern in (line for line in expected if line.startswith("dev: ")):
        assert any(matches(pattern, line) for line in said), (pattern, done.stderr)
    assert "Traceback" not in done.stderr
    assert not dev_command.noted("run-owner"), "the script left its ./dev run running"
