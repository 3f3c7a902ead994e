"""The crash hooks' artefacts as an outside reader sees them, from
crash_probe.exe: a program that installs the hooks as the host does and
faults in the way asked, each run in a store folder of its own.

Every dump names the crash, on the thread the report names, with an unwind
through the module that faulted; a stack from a wild instruction pointer
still names its caller; and the process always ends, also when another
thread holds the loader lock for good or a hook faults itself."""
import json
import re
import struct
import subprocess
import time

import pytest

import minidump_reader
import wine
import wine_app

PROBE = "crash_probe.exe"

# fault, report message, dump suffix, the function the report's stack names
# first (a frame of the probe's), exit code
KINDS = [
    ("null-main", "SIGNAL: SIGSEGV (11)", "_signal.dmp", "NullWrite", 3),
    ("divzero-main", "SIGNAL: SIGFPE (8)", "_signal.dmp", "DivideByZero", 3),
    ("null-thread", "SIGNAL: SIGSEGV (11)", "_signal.dmp", "NullWrite", 3),
    ("null-system-thread", "UNHANDLED_EXCEPTION: ACCESS_VIOLATION (0xc0000005) - Write at 0x0",
     ".dmp", "NullWrite", None),
    ("abort-main", "SIGNAL: SIGABRT (22)", "_signal.dmp", "Abort", 3),
    ("abort-thread", "SIGNAL: SIGABRT (22)", "_signal.dmp", "Abort", 3),
    ("sigterm-main", "SIGNAL: SIGTERM (15)", "_signal.dmp", "main", 3),
    ("purecall-main", "PURECALL: Pure virtual function call", "_purecall.dmp",
     "MakePureVirtualCall", 3),
    ("invalid-parameter-main", "INVALID_PARAMETER", "_invalidparam.dmp", "main", 3),
]


class ProbeRun:
    def __init__(self, fault, store, bound=None, timeout=120):
        store.mkdir(parents=True, exist_ok=True)
        self.store = store
        args = [fault, wine_app.windows_path(store)] + ([bound] if bound else [])
        start = time.monotonic()
        self.done = wine.run(PROBE, *args, timeout=timeout)
        self.seconds = time.monotonic() - start
        self.exit_code = self.done.returncode

    @property
    def logs(self):
        return self.store / "tessary_crash_logs"

    def fault_thread(self):
        return int((self.store / "fault.txt").read_text().split()[0])

    def reports(self):
        return [json.loads(p.read_bytes()) for p in sorted(self.logs.glob("*.json"))]

    def dumps(self):
        folder = self.logs / "minidumps"
        return sorted(folder.iterdir()) if folder.is_dir() else []


def frame_lines(stack):
    return stack.splitlines()


@pytest.mark.parametrize("fault, message, suffix, first, exit_code", KINDS,
                         ids=[k[0] for k in KINDS])
def test_each_hook_leaves_a_dump_the_reader_shows_the_crash_of(
        tmp_path, fault, message, suffix, first, exit_code):
    run = ProbeRun(fault, tmp_path / "store")
    if exit_code is not None:
        assert run.exit_code == exit_code, run.done.stderr
    [report] = run.reports()
    assert report["message"] == message
    thread = run.fault_thread()
    assert report["threadId"] == thread
    # The report's stack starts at the crash: the faulting frame for a
    # hardware fault, the caller of the runtime's routine otherwise.
    lines = frame_lines(report["stack"])
    probe_frames = [line for line in lines if " crash_probe.exe " in line]
    assert probe_frames and re.search(rf"[ :]{first}\+0x", probe_frames[0]), report["stack"]
    if suffix in ("_signal.dmp", ".dmp") and fault.startswith(("null", "divzero")):
        assert " crash_probe.exe " in lines[0], report["stack"]

    # A normal capture is never cut short by the watchdog: the report
    # names its dump, and the dump is whole.
    [dump_file] = run.dumps()
    assert dump_file.name.endswith(suffix)
    assert report["minidumpPath"].endswith(dump_file.name)
    dump = minidump_reader.read(dump_file)
    assert dump.crash_reason, minidump_reader.describe(dump)
    assert dump.crash_thread_id == thread, minidump_reader.describe(dump)
    assert dump.exception_thread_id == thread, minidump_reader.describe(dump)
    assert any(f.module == PROBE for f in dump.crash_frames()), minidump_reader.describe(dump)
    # The crash road's own threads (the dump's writer, the watchdog) are
    # left out: no second thread at the fault. Wine's writer copies 256
    # bytes around each thread's current instruction, which for every
    # thread inside a system call is one and the same: with another thread
    # waiting (the main thread, for the one that faults) the copies
    # overlap and readers refuse the memory list. Without one it reads.
    assert minidump_reader.threads_at_crash(dump) == [dump.crash_thread], dump.threads
    if fault.endswith("-main"):
        assert dump.memory_list_readable, minidump_reader.describe(dump)
    if fault.startswith(("abort", "sigterm", "purecall", "invalid")):
        # No structured exception: the hook's own context, moved to the
        # report's first frame, so the dump's crash is where the report starts.
        line0_address = int(lines[0].split()[1], 16)
        assert dump.crash_address == line0_address, minidump_reader.describe(dump)


@pytest.mark.parametrize("fault, caller, address", [
    ("bad-pointer-system-thread", "CallThroughBadPointer", "0x10000"),
    ("data-page-system-thread", "JumpIntoDataPage", None),
])
def test_a_stack_from_a_wild_instruction_pointer_names_the_calling_function(
        tmp_path, fault, caller, address):
    run = ProbeRun(fault, tmp_path / "store")
    [report] = run.reports()
    assert report["message"].startswith(
        "UNHANDLED_EXCEPTION: ACCESS_VIOLATION (0xc0000005) - Execute at ")
    lines = frame_lines(report["stack"])
    # Line 0: the wild address alone, in no module; line 1: its caller.
    assert re.fullmatch(r"#0 0x[0-9a-f]+", lines[0]), report["stack"]
    if address is not None:
        assert lines[0] == f"#0 {address}"
    assert re.match(rf"#1 0x[0-9a-f]+ crash_probe\.exe {caller}\+0x[0-9a-f]+ "
                    r"\(crash_probe\.cpp:\d+\)$", lines[1]), report["stack"]
    dump = minidump_reader.read(run.dumps()[0])
    assert dump.crash_thread_id == report["threadId"] == run.fault_thread()
    assert any(f.module == PROBE for f in dump.crash_frames()), minidump_reader.describe(dump)


# A bound much shorter than the product's, so the cases cost seconds; long
# enough that a normal capture fits in it on a loaded machine.
SHORT_BOUND_MS = 8000
REPAIRED_BOUND_MS = 15000


def memory_range_count(dump_file):
    """The number of ranges in a dump's memory list (stream type 5)."""
    data = dump_file.read_bytes()
    streams, directory = struct.unpack_from("<II", data, 8)
    for i in range(streams):
        kind, _size, rva = struct.unpack_from("<III", data, directory + 12 * i)
        if kind == 5:
            return struct.unpack_from("<I", data, rva)[0]
    return 0


def assert_one_listed_report_and_whole_dumps(run):
    """Exactly one report "readCrashes" lists, no dump a reader cannot open,
    and the report names its dump only when that dump is whole."""
    [report] = run.reports()
    for dump_file in run.dumps():
        assert dump_file.stat().st_size > 0, dump_file
        assert dump_file.read_bytes()[:4] == b"MDMP", dump_file
    if "minidumpPath" in report:
        [dump_file] = run.dumps()
        assert report["minidumpPath"].endswith(dump_file.name)
        assert minidump_reader.read(dump_file).crash_reason
    else:
        assert run.dumps() == []
    assert report["threadId"] == run.fault_thread()
    return report


# fault, message, whether the capture's own walk can finish (the faulting
# thread itself holds the lock, which it may take again), exit code. In
# each the capture cannot finish: the faulting thread or the dump's worker
# waits for a lock that is never let go, and the watchdog writes the report.
BLOCKED = [
    ("loader-lock", "SIGNAL: SIGSEGV (11)", False, 3),
    ("purecall-loader-lock", "PURECALL: Pure virtual function call", False, 3),
    ("process-heap-held", "SIGNAL: SIGSEGV (11)", True, 3),
    ("runtime-heap-held", "SIGNAL: SIGSEGV (11)", True, 3),
    ("process-heap-held-elsewhere", "SIGNAL: SIGSEGV (11)", False, 3),
    ("runtime-heap-held-elsewhere", "SIGNAL: SIGSEGV (11)", False, 3),
]


@pytest.mark.parametrize("fault, message, walk_finishes, exit_code", BLOCKED,
                         ids=[b[0] for b in BLOCKED])
def test_a_capture_that_cannot_finish_leaves_the_report_from_the_watchdog(
        tmp_path, fault, message, walk_finishes, exit_code):
    # A hang would end in the run's own time-out, failing the case.
    run = ProbeRun(fault, tmp_path / "store", bound=SHORT_BOUND_MS, timeout=240)
    assert run.exit_code == exit_code, run.done.stderr
    report = assert_one_listed_report_and_whole_dumps(run)
    assert report["message"] == message
    lines = frame_lines(report["stack"])
    if fault.startswith("purecall"):
        # No context to take a frame from without the loader lock.
        assert report["stack"] == "Pure virtual call - stack trace capture failed"
    elif walk_finishes:
        assert any(" crash_probe.exe NullWriteOnly+0x" in line for line in lines), report["stack"]
    else:
        # The faulting frame, from the fault's context alone.
        assert re.fullmatch(r"#0 0x[0-9a-f]+", lines[0]) and len(lines) == 1, report["stack"]


def test_a_fault_a_previous_filter_repairs_lets_the_process_live_past_the_bound(tmp_path):
    # The hook disarms the watchdog when it lets the process go on. The
    # bound leaves the capture time to finish on a loaded machine: a capture
    # that outlived it would be ended, as it should be, and show nothing.
    run = ProbeRun("repaired", tmp_path / "store", bound=REPAIRED_BOUND_MS)
    assert run.exit_code == 0, run.done.stderr
    assert len(run.reports()) == 1
    # Written only once the deadline an armed watchdog keeps had passed.
    lived_ms = int((run.store / "lived.txt").read_text())
    assert lived_ms > REPAIRED_BOUND_MS


def test_a_fault_inside_the_report_writer_leaves_the_report_with_its_whole_dump(tmp_path):
    run = ProbeRun("nested-report", tmp_path / "store")
    assert run.exit_code == 3
    report = assert_one_listed_report_and_whole_dumps(run)
    assert report["message"] == "SIGNAL: SIGSEGV (11)"
    assert "minidumpPath" in report
    assert re.search(r" crash_probe\.exe NullWrite\+0x", report["stack"]), report["stack"]


def test_a_fault_inside_the_dump_writer_leaves_the_report_and_no_dump_file(tmp_path):
    run = ProbeRun("nested-dump", tmp_path / "store")
    assert run.exit_code == 3
    report = assert_one_listed_report_and_whole_dumps(run)
    assert report["message"] == "SIGNAL: SIGSEGV (11)"
    assert "minidumpPath" not in report
    assert report["stack"].startswith("#0 ")


def test_after_a_walk_that_faulted_the_dump_costs_what_a_normal_one_does(tmp_path):
    # The walk faults once the symbol handler has enumerated every module;
    # left open, that session makes Wine's writer copy every function's
    # unwind record (over 20,000 ranges).
    run = ProbeRun("faulting-walk", tmp_path / "store")
    assert run.exit_code == 3
    report = assert_one_listed_report_and_whole_dumps(run)
    assert report["stack"] == "Stack trace capture faulted\n"
    [dump_file] = run.dumps()
    normal = ProbeRun("null-main", tmp_path / "normal")
    assert memory_range_count(dump_file) <= 2 * memory_range_count(normal.dumps()[0])
