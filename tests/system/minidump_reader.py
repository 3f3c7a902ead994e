"""An outside reader of our minidumps: the prebuilt Linux binaries of the
npm package "minidump" (a standard consumer of the format), which `./dev`
installs into the build tree and names in TESSARY_DUMP_READER.

`read(path)` runs `minidump_stackwalk -m` for the crash, the modules and
every thread's unwind, and `minidump_dump` for the thread ids behind the
walker's thread numbers."""
import dataclasses
import os
import pathlib
import re
import subprocess
import time

import wine

READER = pathlib.Path(os.environ.get(
    "TESSARY_DUMP_READER",
    wine.BUILD.parent / "test-tools" / "node_modules" / "minidump" / "bin" / "linux-x64"))


@dataclasses.dataclass
class Frame:
    module: str    # empty for an address outside every module
    function: str  # empty without symbols (ours are not served to the reader)
    offset: int    # from the module's base, else the address


@dataclasses.dataclass
class Dump:
    crash_reason: str   # empty when the reader finds no crash
    crash_address: int
    crash_thread: int   # the reader's thread number, -1 without a crash
    modules: list       # module file names
    threads: dict       # thread number -> [Frame]
    thread_ids: list    # thread number -> system thread id
    exception_thread_id: int  # from the exception stream, 0 without one
    stackwalk_seconds: float
    warnings: list      # what the walker warned about
    memory_list_readable: bool  # both tools read the memory list

    @property
    def crash_thread_id(self):
        return self.thread_ids[self.crash_thread] if 0 <= self.crash_thread < len(
            self.thread_ids) else 0

    def crash_frames(self):
        return self.threads.get(self.crash_thread, [])


def _run(tool, path):
    done = subprocess.run([str(READER / tool), *(["-m"] if tool == "minidump_stackwalk" else []),
                           str(path)], capture_output=True, timeout=120)
    return done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")


def read(path):
    start = time.perf_counter()
    out, err = _run("minidump_stackwalk", path)
    seconds = time.perf_counter() - start
    reason, address, crash_thread = "", 0, -1
    modules, threads = [], {}
    for line in out.splitlines():
        fields = line.split("|")
        if fields[0] == "Crash" and len(fields) >= 4:
            # "Crash|reason|address|thread"; no crash leaves the fields empty
            # or says so in the reason.
            if fields[1] and fields[1] != "No crash" and fields[3]:
                reason, address, crash_thread = fields[1], int(fields[2], 16), int(fields[3])
        elif fields[0] == "Module" and len(fields) >= 2:
            modules.append(fields[1])
        elif len(fields) == 7 and fields[0].isdigit() and fields[1].isdigit():
            offset = int(fields[6], 16) if fields[6] else 0
            threads.setdefault(int(fields[0]), []).append(Frame(fields[2], fields[3], offset))
    warnings = [line for line in err.splitlines() if ": ERROR:" in line or "WARN" in line]

    dump_text, dump_err = _run("minidump_dump", path)
    memory_list_readable = ("GetMemoryList() failed" not in dump_text + dump_err
                            and "could not store memory region" not in err)
    thread_ids, exception_thread = [], 0
    section = ""
    for line in dump_text.splitlines():
        if not line.startswith(" "):
            section = line.strip()
            continue
        match = re.match(r"\s+thread_id\s+=\s+0x([0-9a-f]+)$", line)
        if match and section == "MDRawThread":
            thread_ids.append(int(match.group(1), 16))
        elif match and section == "MDException":
            exception_thread = int(match.group(1), 16)
    return Dump(reason, address, crash_thread, modules, threads, thread_ids, exception_thread,
                seconds, warnings, memory_list_readable)


def threads_at_crash(dump):
    """The numbers of the threads whose innermost frame is the crash's."""
    crash = dump.crash_frames()
    if not crash:
        return []
    return sorted(number for number, frames in dump.threads.items()
                  if frames and frames[0] == crash[0])


def describe(dump):
    """The reader's view of the crash, for a failing assertion's message."""
    frames = "\n".join(f"  {f.module or '?'} +0x{f.offset:x}" for f in dump.crash_frames())
    return (f"crash {dump.crash_reason or 'none'} at 0x{dump.crash_address:x}, thread "
            f"{dump.crash_thread} (id {dump.crash_thread_id}), exception thread id "
            f"{dump.exception_thread_id}\n{frames}\n" + "\n".join(dump.warnings[:10]))
