"""Every example in README.md and docs/*.md runs against the real app and
prints what the page shows, so the docs cannot drift from the code.

An example is a ```sh block whose next fenced block (prose may come
between) is a ```text block: the text block holds exactly the lines the sh
block prints on standard output. In a shown line, `<name>` (lower-case words in angle
brackets) stands for any text: a user name, a report.

The sh block runs as one bash script in which `./dev call` and `./dev listen`
reach the app this test started (`--port`), `./dev run ARGS` is a second
launch of that app, and `./dev stop` leaves the closing to the test; other
lines (drawing a picture, say) run as they are, with /tmp/ moved to a folder
of the test's own.

Which app: a block that starts with `./dev run &` or `./dev echo-host &` is
a session of its own, in a new tessary.exe or engine test host; a block that
calls "triggerCrash" gets a new tessary.exe too, which it ends (exit code 3;
the answer may be lost with the process, so printing nothing passes); every
other block runs against one tessary.exe for the page, in the page's order,
so an example may rely on the ones before it (a report the crash left). The
crash store is emptied before and after each page.

A ```sh block with a `./dev call` and no text block after it fails: every
call the docs show is checked.
"""
import dataclasses
import pathlib
import re
import shlex
import subprocess

import pytest

import crash_store
import dev_command
import driver
import wine_app

ROOT = dev_command.DEV.parent
PAGES = [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]
PLACEHOLDER = re.compile(r"<[a-z]+(?: [a-z]+)*>")
SESSION_STARTS = {"run": "tessary.exe", "echo-host": "engine_test_host.exe"}


@dataclasses.dataclass
class Example:
    where: str  # page:line of the sh block
    script: list
    shown: list


def fenced_blocks(lines):
    """(info string, line number of the opening fence, body lines) of each block."""
    index = 0
    while index < len(lines):
        opening = lines[index]
        if not opening.startswith("```"):
            index += 1
            continue
        end = index + 1
        while end < len(lines) and not lines[end].startswith("```"):
            end += 1
        yield opening[3:].strip(), index + 1, lines[index + 1:end]
        index = end + 1


def read_examples(text, name):
    """The page's examples, and the places of sh blocks that call without
    showing an answer."""
    blocks = list(fenced_blocks(text.split("\n")))
    examples, unchecked = [], []
    for number, (info, line, body) in enumerate(blocks):
        if info != "sh":
            continue
        following = blocks[number + 1] if number + 1 < len(blocks) else None
        if following and following[0] == "text":
            examples.append(Example(f"{name}:{line}", body, following[2]))
        elif any(command.startswith("./dev call ") for command in body):
            unchecked.append(f"{name}:{line}")
    return examples, unchecked


def shown_matches(shown, printed):
    pattern = ".*".join(re.escape(part) for part in PLACEHOLDER.split(shown))
    return re.fullmatch(pattern, printed) is not None


def wrapper_source(real_dev):
    """`./dev` as the examples use it, aimed at the app in EXAMPLE_PORT."""
    return f"""#!/usr/bin/python3
import os
import sys

sys.path.insert(0, {str(pathlib.Path(__file__).parent)!r})
import wine

command, arguments = (sys.argv[1:2] or [""])[0], sys.argv[2:]
if command in ("call", "listen"):
    real = {str(real_dev)!r}
    os.execv(real, [real, command, *arguments, "--port", os.environ["EXAMPLE_PORT"]])
if command == "run":
    # A second launch: it hands its tail to the running app and ends.
    done = wine.run("tessary.exe", *arguments, timeout=120)
    sys.stderr.buffer.write(done.stdout + done.stderr)
    sys.exit(done.returncode)
if command == "stop":
    sys.exit(0)  # the test closes the app once the block has run
print(f"examples use only ./dev call, listen, run and stop, not {{command!r}}", file=sys.stderr)
sys.exit(2)
"""


def port_of(app):
    """The app's driver port, without connecting: a client would take the
    messages the app keeps for the next listener. A program Wine could not
    start at all is started again, as wine_app does."""
    for tries in range(1, 4):
        try:
            return driver.read_port_file(app.port_file, 60,
                                         alive=lambda: app.process.poll() is None)
        except driver.DriverError:
            if tries == 3 or not app._never_started():
                raise
            app._start()


def close(app):
    app.connect(timeout=30)
    app.stop()


class PageRun:
    """The apps one page's examples run against."""

    def __init__(self, folder):
        self.folder = folder
        self.launch, self.stop_all = wine_app.launcher(folder / "apps")
        self.shared = None
        self.own = folder / "tmp"
        self.own.mkdir()
        self.dev = folder / "dev"
        self.dev.write_text(wrapper_source(dev_command.DEV))
        self.dev.chmod(0o755)

    def _shared_app(self):
        if self.shared is None:
            self.shared = self.launch("tessary.exe", connect=False)
        return self.shared

    def _end_shared(self):
        if self.shared is not None:
            close(self.shared)
            self.shared = None

    def _script(self, lines):
        text = "\n".join(lines) + "\n"
        windows = wine_app.windows_path(self.own)
        return (text.replace("Z:\\\\tmp\\\\", windows.replace("\\", "\\\\") + "\\\\")
                .replace("/tmp/", f"{self.own}/"))

    def _run_script(self, lines, app):
        return subprocess.run(["bash", "-c", self._script(lines)], cwd=self.folder,
                              env=dev_command.environment(EXAMPLE_PORT=port_of(app)),
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=600)

    def run(self, example):
        """What the example printed, as lines, and any fault beside the
        output (a crash that did not end the app)."""
        first = shlex.split(example.script[0]) if example.script else []
        if first[:1] == ["./dev"] and first[-1:] == ["&"] and first[1] in SESSION_STARTS:
            self._end_shared()
            app = self.launch(SESSION_STARTS[first[1]], *first[2:-1], connect=False)
            done = self._run_script(example.script[1:], app)
            close(app)
            return done, None
        if any("triggerCrash" in line for line in example.script):
            self._end_shared()
            app = self.launch("tessary.exe", connect=False)
            done = self._run_script(example.script, app)
            code = app.wait(timeout=120)
            return done, None if code == 3 else f"the app exited with {code}, not 3"
        return self._run_script(example.script, self._shared_app()), None


def pages_with_examples():
    found = []
    for page in PAGES:
        examples, unchecked = read_examples(page.read_text(encoding="utf-8"), page.name)
        if examples or unchecked:
            found.append(page)
    return found


@pytest.fixture
def empty_crash_store():
    crash_store.remove()
    yield
    crash_store.remove()


@pytest.mark.parametrize("page", pages_with_examples(), ids=lambda p: str(p.relative_to(ROOT)))
def test_every_example_prints_what_the_page_shows(page, tmp_path, empty_crash_store):
    name = str(page.relative_to(ROOT))
    examples, unchecked = read_examples(page.read_text(encoding="utf-8"), name)
    assert not unchecked, f"./dev call examples without a text block of their answer: {unchecked}"
    run = PageRun(tmp_path)
    failures = []
    try:
        for example in examples:
            done, fault = run.run(example)
            printed = done.stdout.split("\n")[:-1] if done.stdout else []
            crashed_quietly = printed == [] and any("triggerCrash" in line
                                                    for line in example.script)
            same = len(printed) == len(example.shown) and all(
                shown_matches(s, p) for s, p in zip(example.shown, printed))
            if fault or not (same or crashed_quietly):
                failures.append(f"{example.where}: {fault or 'printed otherwise'}\n"
                                f"  shown:   {example.shown}\n  printed: {printed}\n"
                                f"  stderr:  {done.stderr.strip()}")
    finally:
        run.stop_all()
    assert not failures, "\n".join(failures)


# The reader itself, on a small page: what counts as an example, what as a
# call left unchecked, and what a placeholder matches.
PAGE = """Text.

```sh
./dev call a b
./dev call a c
```

```text
{"success": 1}
{"success": "C:\\\\users\\\\root\\\\x"}
```

```sh
./dev call a d
```

Prose may come between.

```text
{"success": 2}
```

```sh
./dev call a e
```

```
{"success": 3}
```

```sh
./dev call a f
```
"""


def test_the_reader_pairs_each_sh_block_with_a_text_block_next_after_it():
    examples, unchecked = read_examples(PAGE, "page")
    assert [(e.where, e.script, e.shown) for e in examples] == [
        ("page:3", ["./dev call a b", "./dev call a c"],
         ['{"success": 1}', '{"success": "C:\\\\users\\\\root\\\\x"}']),
        ("page:13", ["./dev call a d"], ['{"success": 2}'])]
    # A block of another kind is no answer, nor is the end of the page.
    assert unchecked == ["page:23", "page:31"]


@pytest.mark.parametrize("shown, printed, matches", [
    ('{"success": "C:\\\\users\\\\<user>\\\\x"}', '{"success": "C:\\\\users\\\\root\\\\x"}', True),
    ('{"success": "C:\\\\users\\\\<user>\\\\x"}', '{"success": "C:\\\\users\\\\root\\\\y"}', False),
    ('{"success": [{"raw": "<report>"}]}', '{"success": [{"raw": "{\\n \\"id\\""}]}', True),
    ('{"success": [{"raw": "<report>"}]}', '{"success": []}', False),
    # Only lower-case words in angle brackets stand for text.
    ('{"success": "<Base64>"}', '{"success": "AAEC"}', False),
    ('{"success": true}', '{"success": true} ', False),
])
def test_a_placeholder_stands_for_any_text_and_nothing_else_varies(shown, printed, matches):
    assert shown_matches(shown, printed) is matches


def test_the_architecture_picture_is_the_one_its_source_makes():
    # Graphviz comes with ./dev's packages; docs/make_architecture.sh remakes it.
    made = subprocess.run(["dot", "-Tsvg", "architecture.dot"], cwd=ROOT / "docs",
                          capture_output=True, check=True, timeout=60).stdout
    assert made == (ROOT / "docs" / "architecture.svg").read_bytes(), \
        "docs/architecture.svg is older than docs/architecture.dot: run docs/make_architecture.sh"
