#!/usr/bin/env python3
"""Figures for a user's launches, under Wine (printed, never judged):

- a later copy's whole run, process creation to exit with the hand-off, next
  to a trivial program with the same import table: tessary.exe itself with
  its entry point moved to a `return 0`, so the loader maps and initialises
  exactly the same libraries and runs none of the host's code (goal: the
  later copy within 1.2 times the trivial one);
- a later copy's time from its start to the delivery of its tail to the Dart
  program (not to its exit), with the first copy idle and with the first
  copy's platform thread busy for a few seconds from just before the start
  (then also the delivery's delay after the busy spell ended);
- the first copy's time from process start to its first frame.

Run by `./dev bench` (TESSARY_BUILD, WINEPREFIX and DISPLAY set).
"""
import pathlib
import statistics
import struct
import tempfile
import time

import wine
import wine_app
from host_probes import host_probe

LATER_ROUNDS = 20
FIRST_ROUNDS = 5
DELIVERY_ROUNDS = 5
BUSY_MS = 4000
BASELINE = "handoff_baseline.exe"
EXECUTABLE_SECTION = 0x20000000


def write_baseline(source, target):
    """Copies `source` with its entry point moved to code that answers 0
    (xor eax, eax; ret), found in one of its executable sections."""
    data = bytearray(source.read_bytes())
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    section_count, optional_size = struct.unpack_from("<2xH12xH", data, pe + 4)
    optional = pe + 24
    table = optional + optional_size
    for i in range(section_count):
        virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<IIII", data,
                                                                     table + 40 * i + 8)
        (characteristics,) = struct.unpack_from("<I", data, table + 40 * i + 36)
        if not characteristics & EXECUTABLE_SECTION:
            continue
        at = data.find(b"\x31\xc0\xc3", raw_offset, raw_offset + min(raw_size, virtual_size))
        if at >= 0:
            struct.pack_into("<I", data, optional + 16, rva + at - raw_offset)
            target.write_bytes(bytes(data))
            return
    raise RuntimeError("no `return 0` found in the executable")


def summary(figures):
    return (f"median {statistics.median(figures):7.1f} ms   min {min(figures):7.1f} ms   "
            f"max {max(figures):7.1f} ms   (n={len(figures)})")


def first_frame_times(folder):
    times = []
    for round_ in range(FIRST_ROUNDS):
        start = time.perf_counter()
        app = wine_app.RunningApp("tessary.exe", [], folder / f"first{round_}")
        wine_app.wait_until(lambda: "first-frame" in app.journal(), timeout=120, interval=0.002)
        times.append(1000 * (time.perf_counter() - start))
        app.connect()
        app.stop()
    return times


def later_copy_times(folder, programs, rounds):
    """Times `rounds` interleaved starts of each of `programs` (file names in
    the build folder) with a file argument, while a first copy runs, so the
    host's later copies hand their tail over to it."""
    app = wine_app.RunningApp("tessary.exe", [], folder / "running")
    app.connect()
    try:
        wine_app.wait_until(lambda: host_probe.window()["visible"], timeout=120)
        tail = '--file "C:\\Users\\me\\My Files\\notes.txt"'
        command_lines = [f'"{host_probe.exe_path(name)}" {tail}' for name in programs]
        runs = host_probe.probe("time", str(rounds), *map(host_probe.hex_units, command_lines),
                                timeout=900)["runs"]
        for _ in range(rounds):  # every later copy handed its tail over
            app.driver.wait_for_message(host_probe.RELAY_CHANNEL, timeout=30)
        return runs
    finally:
        app.stop()


def delivery_times(folder, rounds, busy_ms):
    """(start to delivery, end of the busy spell to delivery) in ms for
    `rounds` later copies, one at a time; with `busy_ms` 0 the first copy is
    idle and the second figure is 0."""
    app = wine_app.RunningApp("tessary.exe", [], folder / f"delivery{busy_ms}")
    app.connect()
    totals, after_busy = [], []
    try:
        wine_app.wait_until(lambda: host_probe.window()["visible"], timeout=120)
        for round_ in range(rounds):
            if busy_ms:
                app.driver.write({"op": "hold", "ms": busy_ms})
            start = time.perf_counter()
            copy = wine.start("tessary.exe", "--file", f"delivery{round_}.txt")
            app.driver.wait_for_message(host_probe.RELAY_CHANNEL, timeout=120)
            delivered = time.perf_counter()
            totals.append(1000 * (delivered - start))
            if busy_ms:
                held = app.driver.next_answer()["held_ms"]
                after_busy.append(1000 * (delivered - start) - held)
            copy.communicate(timeout=60)
        return totals, after_busy
    finally:
        app.stop()


def main():
    baseline = wine.BUILD / BASELINE
    write_baseline(wine.BUILD / "tessary.exe", baseline)
    try:
        with tempfile.TemporaryDirectory() as folder:
            folder = pathlib.Path(folder)
            later, trivial = later_copy_times(folder, ("tessary.exe", BASELINE), LATER_ROUNDS)
            idle, _ = delivery_times(folder, DELIVERY_ROUNDS, 0)
            busy, after_busy = delivery_times(folder, DELIVERY_ROUNDS, BUSY_MS)
            first = first_frame_times(folder)
    finally:
        baseline.unlink()
    print("hand-off benchmark (under Wine, times from process creation to exit)")
    print(f"  later copy with hand-off:        {summary(later)}")
    print(f"  trivial program, same imports:   {summary(trivial)}")
    ratio = statistics.median(later) / statistics.median(trivial)
    print(f"  ratio of medians:                {ratio:.2f}x (goal: 1.2x or less)")
    print("later copy, start to delivery of its tail to the Dart program")
    print(f"  first copy idle:                 {summary(idle)}")
    print(f"  first copy busy {BUSY_MS} ms:          {summary(busy)}")
    print(f"  of it after the busy spell:      {summary(after_busy)}")
    print("first copy (process start to first frame, wine launcher included)")
    print(f"  first frame:                     {summary(first)}")


if __name__ == "__main__":
    main()
