#!/usr/bin/env python3
"""Start-up figures under Wine, each next to a yardstick of ours run in the
same prefix, interleaved round by round (printed, never judged):

- the first copy's time from process start to its first frame, against
  trivial_window.exe's first paint (a window program with nothing but
  kernel32 and user32; goal: within 2 times);
- a later copy's whole run with the hand-off, against trivial_program.exe
  (no imports at all; goal: within 2.5 times), with tessary.exe's
  `return 0` twin (the same imports, none of its code) beside them as the
  floor of loading those imports;
- the size of what a start of tessary.exe maps: the images it imports,
  directly or through another, and data\\app.so, which the engine loads.

Run by `./dev bench` (TESSARY_BUILD, WINEPREFIX and DISPLAY set).
"""
import pathlib
import statistics
import subprocess
import tempfile
import time

import bench_handoff
import pe_image
import wine
import wine_app
from host_probes import host_probe

ROUNDS = 20
TRIVIAL_WINDOW = "trivial_window.exe"
TRIVIAL_PROGRAM = "trivial_program.exe"
MIB = 1024 * 1024


def loaded_images():
    """tessary.exe, every image of the build it imports (file names compare
    without case, as Windows does), and the Dart program."""
    by_name = {path.name.lower(): path for path in wine.BUILD.iterdir() if path.is_file()}
    found, pending = {}, ["tessary.exe"]
    while pending:
        name = pending.pop().lower()
        if name in found or name not in by_name:
            continue  # seen already, or a system library
        found[name] = by_name[name]
        pending.extend(pe_image.PeImage(found[name]).imports())
    return [*found.values(), wine.BUILD / "data" / "app.so"]


def size_figures():
    paths = loaded_images()
    images = [pe_image.PeImage(path) for path in paths]
    files = sum(path.stat().st_size for path in paths)
    mapped = sum(image.image_size for image in images)
    dwarf = sum(len(image.section(name)) for image in images
                for name in image.section_names if name.startswith(".debug_"))
    return len(images), files, mapped, dwarf


def milliseconds_until(line, journal, start, end_program):
    """Milliseconds from `start` until `line` is in `journal()`; ends the
    program with `end_program()` if it never comes."""
    try:
        wine_app.wait_until(lambda: line in journal(), timeout=120, interval=0.002)
    except TimeoutError:
        end_program()
        raise
    return 1000 * (time.perf_counter() - start)


def first_frame_ms(folder):
    """tessary.exe as a first copy, from `wine` to its first frame."""
    start = time.perf_counter()
    app = wine_app.RunningApp("tessary.exe", [], folder)
    ms = milliseconds_until("first-frame", app.journal, start, app.process.kill)
    app.connect()
    app.stop()
    return ms


def first_paint_ms(folder):
    """trivial_window.exe, from `wine` to its first paint; it closes itself."""
    folder.mkdir(parents=True, exist_ok=True)
    journal_file = folder / "journal"
    start = time.perf_counter()
    window = subprocess.Popen(
        ["wine", str(wine.BUILD / TRIVIAL_WINDOW)], cwd=wine.BUILD,
        env=wine.wine_environment(TRIVIAL_WINDOW_JOURNAL=wine_app.windows_path(journal_file)),
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ms = milliseconds_until("first-paint", lambda: wine_app.read_lines(journal_file), start,
                            window.kill)
    window.wait(timeout=60)
    return ms


def first_frame_and_paint_times(folder):
    frames, paints = [], []
    for round_ in range(ROUNDS):
        # Alternating who goes first keeps a warm-up from favouring one.
        if round_ % 2:
            paints.append(first_paint_ms(folder / f"paint{round_}"))
            frames.append(first_frame_ms(folder / f"frame{round_}"))
        else:
            frames.append(first_frame_ms(folder / f"frame{round_}"))
            paints.append(first_paint_ms(folder / f"paint{round_}"))
    return frames, paints


def ratio(figures, yardstick):
    return statistics.median(figures) / statistics.median(yardstick)


def ratio_of_minimums(figures, yardstick):
    """Less swayed than the medians by other work on a shared machine."""
    return min(figures) / min(yardstick)


def main():
    count, files, mapped, dwarf = size_figures()
    baseline = wine.BUILD / bench_handoff.BASELINE
    bench_handoff.write_baseline(wine.BUILD / "tessary.exe", baseline)
    try:
        with tempfile.TemporaryDirectory() as folder:
            folder = pathlib.Path(folder)
            later, twin, trivial = bench_handoff.later_copy_times(
                folder, ("tessary.exe", bench_handoff.BASELINE, TRIVIAL_PROGRAM), ROUNDS)
            frames, paints = first_frame_and_paint_times(folder)
    finally:
        baseline.unlink()
    summary = bench_handoff.summary
    print(f"start-up benchmark (under Wine, one prefix, {ROUNDS} interleaved rounds)")
    print(f"  what a start maps: {count} images, {files / MIB:.1f} MiB of files, "
          f"{mapped / MIB:.1f} MiB of address space, {dwarf / MIB:.1f} MiB of it DWARF")
    print("first copy, process start to first frame (wine launcher included)")
    print(f"  tessary.exe first frame:         {summary(frames)}")
    print(f"  trivial window first paint:      {summary(paints)}")
    print(f"  ratio of medians:                {ratio(frames, paints):.2f}x (goal: 2x or less)")
    print(f"  ratio of minimums:               {ratio_of_minimums(frames, paints):.2f}x")
    print("later copy, process creation to exit")
    print(f"  later copy with hand-off:        {summary(later)}")
    print(f"  return-0 twin, same imports:     {summary(twin)}")
    print(f"  trivial program, no imports:     {summary(trivial)}")
    print(f"  ratio of medians:                {ratio(later, trivial):.2f}x (goal: 2.5x or less;"
          f" the twin's is {ratio(twin, trivial):.2f}x)")
    print(f"  ratio of minimums:               {ratio_of_minimums(later, trivial):.2f}x"
          f" (the twin's is {ratio_of_minimums(twin, trivial):.2f}x)")


if __name__ == "__main__":
    main()
