"""Each "triggerCrash" kind ends the real host through the crash hooks, in a
launch of its own, and the next launch reads the one report back over
"tessary_error_sdk", with its minidump beside it."""
import re

import pytest

import crash_store
import driver

CHANNEL = crash_store.CHANNEL

# Under Wine every one of these faults on the platform thread reaches the
# signal hook first: the executable's start-up handler hands access
# violations and divide faults to the runtime's signal actions.
SEGV = "SIGNAL: SIGSEGV (11)"
CASES = [
    ("no arguments", None, SEGV),
    ("a list", [1, 2], SEGV),
    ("a number as type", {"type": 5}, SEGV),
    ("nullptr", {"type": "nullptr"}, SEGV),
    ("crash", {"type": "crash"}, SEGV),
    ("an unknown type", {"type": "Abort"}, SEGV),
    ("divzero", {"type": "divzero"}, "SIGNAL: SIGFPE (8)"),
    ("abort", {"type": "abort"}, "SIGNAL: SIGABRT (22)"),
]
# A frame of the plug-in's trigger, named with its file and line from the
# debug file beside the DLL.
TRIGGER_FRAME = re.compile(
    r"^#\d+ 0x[0-9a-f]+ tessary_error_sdk_plugin\.dll "
    r"tessary_error_sdk::Provoke\w+(\+0x[0-9a-f]+)? \(crash_trigger\.cpp:[1-9]\d*\)$", re.M)


@pytest.fixture
def store():
    crash_store.remove()
    yield crash_store.folder()
    crash_store.remove()


@pytest.mark.parametrize("arguments, message", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_a_provoked_crash_leaves_one_report_read_back_by_the_next_launch(
        launch_app, store, arguments, message):
    app = launch_app("tessary.exe")
    try:
        app.driver.call(CHANNEL, "triggerCrash", arguments)
    except (driver.DriverError, TimeoutError, OSError):
        pass  # the answer may not outlive the process
    # The signal hook ends the process with the runtime's default action,
    # as abort does: exit code 3.
    assert app.wait(timeout=120) == 3

    reader = launch_app("tessary.exe").driver
    reports = reader.call(CHANNEL, "readCrashes").value
    assert len(reports) == 1
    assert list(reports[0]) == ["raw"]
    report = crash_store.parse_report(reports[0]["raw"])
    assert report["message"] == message
    assert report["isCrash"] is True
    assert report["processId"] > 0 and report["threadId"] > 0
    stack = report["stack"]
    assert TRIGGER_FRAME.search(stack), stack
    dump = report["minidumpPath"]
    assert dump.endswith("_signal.dmp")
    dump_file = crash_store.unix_path(dump)
    assert dump_file.parent == store / "minidumps"
    assert dump_file.read_bytes()[:4] == b"MDMP"
