#!/usr/bin/env python3
"""Figures for the crash road under Wine (printed, never judged):

- "triggerCrash" to the end of the real host, per kind, beside the same
  fault in crash_probe.exe, in one run, and where the host's time goes:
  call -> minidump started (the hook's entry and the stack walk: the symbol
  handler's start over every module and the stack's modules' first symbol
  loads, which crash_capture_benchmark.exe splits; the dump's name is its
  clock reading), -> report written (the minidump; the report's id is its
  clock reading), -> process end (the report's write and the process's
  exit). Goal: at most 2 s, names and lines kept.
- fault -> process end in crash_probe.exe, per kind (goal: under 2.5 s);
- every dump's size and the outside reader's time to read it.

Run by `./dev bench` (TESSARY_BUILD, TESSARY_DUMP_READER, WINEPREFIX and
DISPLAY set), or on the ordinary build after `eval "$(./dev env)"`.
"""
import json
import pathlib
import re
import statistics
import tempfile
import time

import crash_store
import driver
import minidump_reader
import wine
import wine_app

APP_ROUNDS = 5
PROBE_ROUNDS = 5
# Each "triggerCrash" kind and the probe's kind of the same fault on the main
# thread.
APP_KINDS = {"nullptr": "null-main", "divzero": "divzero-main", "abort": "abort-main"}
PROBE_KINDS = ["null-main", "divzero-main", "null-thread", "null-system-thread", "abort-main",
               "abort-thread", "purecall-main", "invalid-parameter-main",
               "bad-pointer-system-thread"]
NAMED_LINE = re.compile(r" \S+\.(dll|exe) \S+ \([^:]+:\d+\)$")

dump_figures = []  # (label, bytes, reader seconds)


def read_dump(label, path):
    dump = minidump_reader.read(path)
    dump_figures.append((label, path.stat().st_size, dump.stackwalk_seconds))
    return dump


def launch_host(launch):
    # A host that ended a moment ago may still be seen by the next one as
    # the first copy, which then hands off to it and ends: try again.
    for tries in range(5):
        try:
            return launch("tessary.exe")
        except (OSError, driver.DriverError):
            if tries == 4:
                raise
            time.sleep(1)


def app_round(launch, kind):
    crash_store.remove()
    app = launch_host(launch)
    start = time.time()
    try:
        app.driver.call(crash_store.CHANNEL, "triggerCrash", {"type": kind})
    except (driver.DriverError, TimeoutError, OSError):
        pass
    app.wait(timeout=120)
    end = time.time()
    [report_file] = list(crash_store.folder().glob("*.json"))
    report = json.loads(report_file.read_bytes())
    dump_path = crash_store.unix_path(report["minidumpPath"])
    dump_started = int(re.match(r"\d+", dump_path.name).group()) / 1000
    reported = int(report["id"]) / 1000
    lines = report["stack"].splitlines()
    named = sum(1 for line in lines if NAMED_LINE.search(line))
    read_dump(f"app {kind}", dump_path)
    return end - start, dump_started - start, reported - dump_started, end - reported, \
        len(lines), named


def probe_round(folder, kind):
    store = folder / kind
    store.mkdir(parents=True)
    wine.run("crash_probe.exe", kind, wine_app.windows_path(store), timeout=120)
    end = time.time()
    fault = int((store / "fault.txt").read_text().split()[1]) / 1000
    dumps = list((store / "tessary_crash_logs" / "minidumps").iterdir())
    if dumps:
        read_dump(f"probe {kind}", dumps[0])
    return end - fault


def main():
    folder = pathlib.Path(tempfile.mkdtemp(prefix="bench_crash_"))
    probe_medians = {}
    print(f"fault -> process end in crash_probe.exe, {PROBE_ROUNDS} rounds per kind "
          "(median; seconds):")
    for kind in PROBE_KINDS:
        times = [probe_round(folder / f"probe{i}", kind) for i in range(PROBE_ROUNDS)]
        probe_medians[kind] = statistics.median(times)
        print(f"  {kind:28} {probe_medians[kind]:6.2f}  (min {min(times):.2f}, "
              f"max {max(times):.2f})")

    print(f'"triggerCrash" -> process end in tessary.exe, {APP_ROUNDS} rounds per kind '
          "(median; seconds), against the same fault in crash_probe.exe:")
    print(f"  {'kind':10} {'whole':>7} {'probe':>7} {'to dump':>8} {'dump':>7} {'to end':>7}"
          "  stack")
    try:
        for kind, probe_kind in APP_KINDS.items():
            # A launcher per kind: each names its apps' folders from 0 on.
            launch, stop_all = wine_app.launcher(folder / f"apps-{kind}")
            rounds = [app_round(launch, kind) for _ in range(APP_ROUNDS)]
            stop_all()
            med = [statistics.median(r[i] for r in rounds) for i in range(4)]
            print(f"  {kind:10} {med[0]:7.2f} {probe_medians[probe_kind]:7.2f} {med[1]:8.2f} "
                  f"{med[2]:7.2f} {med[3]:7.2f}  {rounds[-1][4]} lines, "
                  f"{rounds[-1][5]} with name and file:line")
    finally:
        crash_store.remove()

    print("minidumps: size and the outside reader's time (minidump_stackwalk -m):")
    labels = sorted({label for label, _, _ in dump_figures})
    for label in labels:
        sizes = [s for l, s, _ in dump_figures if l == label]
        reads = [r for l, _, r in dump_figures if l == label]
        print(f"  {label:34} {statistics.median(sizes) / 1024:8.0f} KiB  "
              f"{statistics.median(reads) * 1000:7.1f} ms")


if __name__ == "__main__":
    main()
