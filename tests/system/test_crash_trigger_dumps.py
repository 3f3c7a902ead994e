"""The dump each "triggerCrash" kind leaves in the real host, as an outside
reader sees it: the crash is named, on the thread the report names, with an
unwind through the plug-in, whose code faulted."""

import pytest

import crash_store
import driver
import minidump_reader

PLUGIN = "tessary_error_sdk_plugin.dll"


@pytest.fixture
def store():
    crash_store.remove()
    yield crash_store.folder()
    crash_store.remove()


@pytest.mark.parametrize("kind, reason", [
    ("nullptr", "EXCEPTION_ACCESS_VIOLATION_WRITE"),
    ("divzero", "EXCEPTION_INT_DIVIDE_BY_ZERO"),
    ("abort", "0x40000015"),  # the system's code for an end the program asked for
])
def test_a_provoked_crash_leaves_a_dump_the_reader_shows_the_crash_of(
        launch_app, store, kind, reason):
    app = launch_app("tessary.exe")
    try:
        app.driver.call(crash_store.CHANNEL, "triggerCrash", {"type": kind})
    except (driver.DriverError, TimeoutError, OSError):
        pass  # the answer may not outlive the process
    assert app.wait(timeout=120) == 3
    [report_file] = list(store.glob("*.json"))
    report = crash_store.parse_report(report_file.read_bytes())
    # The report's stack starts in the plug-in's trigger: the faulting frame
    # for a hardware fault, the caller of the runtime's abort otherwise.
    first_of_ours = next(line for line in report["stack"].splitlines() if f" {PLUGIN} " in line)
    assert " tessary_error_sdk::Provoke" in first_of_ours, report["stack"]
    if kind != "abort":
        assert report["stack"].startswith(f"#0 0x"), report["stack"]
        assert f" {PLUGIN} " in report["stack"].splitlines()[0], report["stack"]

    dump = minidump_reader.read(crash_store.unix_path(report["minidumpPath"]))
    assert dump.crash_reason.startswith(reason), minidump_reader.describe(dump)
    assert dump.crash_thread_id == report["threadId"], minidump_reader.describe(dump)
    assert dump.exception_thread_id == report["threadId"]
    assert any(f.module == PLUGIN for f in dump.crash_frames()), minidump_reader.describe(dump)
    assert minidump_reader.threads_at_crash(dump) == [dump.crash_thread], dump.threads
    assert len(dump.modules) >= 30, dump.modules
