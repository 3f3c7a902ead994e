#!/usr/bin/env python3
"""Figures for a long recognition session of the real tessary.exe over the
stand-in Windows Runtime (printed, never judged): two kinds of large page
in turn, a block of calls of one kind and then of the other, for as long as
the time allows (TESSARY_SOAK_MINUTES, default 25): a 1-bit TIFF page read
from its file (Leptonica's feyn.tif, "recognizeText") and a dense 4 MP grey
page sent as bytes ("recognizeTextFromBytes").

After each block: the app's anonymous resident memory; after every tenth
and the last: what its heaps hold, counted from inside the app
(heap_census.dll, loaded into it by load_into_process.exe): committed bytes
per heap (the C runtime's, which malloc and operator new draw on, the
process heap, others), bytes in blocks in use, the large ones among them,
and bytes committed but free, with the largest free block. Memory that
grows while the blocks in use stay level is freed memory the heaps keep,
not memory anyone holds. Each count itself leaves one block of about 72 KiB
in use in the app (what the refused load of the counting DLL leaves; counts
back to back with no call between grow so, a remote load of a DLL already
loaded leaves nothing), which the figures include;
TESSARY_SOAK_COUNT_EVERY=N counts every N blocks instead.

Run by `./dev bench` (TESSARY_BUILD, WINEPREFIX and DISPLAY set).
"""
import os
import pathlib
import subprocess
import tempfile
import time

import bench_recognition
import standard_codec as codec
import wine
import wine_app

FEYN = wine.BUILD.parent / "_deps" / "ocr" / "leptonlib-src" / "prog" / "feyn.tif"
CALLS_PER_BLOCK = 10
MINUTES = float(os.environ.get("TESSARY_SOAK_MINUTES", "25"))
# Blocks from one count of the heaps to the next (the last block is always
# counted): each count leaves a block of its own in the heap, among the
# recognitions' freed memory: counted after every block, the heap kept
# growing slowly (about 15 MiB over 25 minutes), counted once it did not.
COUNT_EVERY = int(os.environ.get("TESSARY_SOAK_COUNT_EVERY", "10"))
MIB = 2**20


def draw_dense_page(path):
    """A 4 MP grey page (A4's proportions) filled with small type: about
    80 lines of 14 words."""
    width, height = 1681, 2377
    command = ["convert", "-size", f"{width}x{height}", "xc:white", "-font",
               bench_recognition.FONT, "-pointsize", "18", "-fill", "black"]
    words = bench_recognition.WORDS
    lines = (height - 160) // 27
    for i in range(lines):
        text = " ".join(words[(i * 3 + k) % len(words)] for k in range(14))
        command += ["-annotate", f"+80+{100 + 27 * i}", f"{i + 1}. {text}"]
    subprocess.run(command + ["-alpha", "off", "-type", "Grayscale", "-depth", "8", str(path)],
                   check=True, timeout=300)
    return width, height, lines


def rss_anon_mib(pid):
    return bench_recognition.status_kib(pid, "RssAnon") / 1024


def heap_census():
    """{figure: bytes} summed over the app's heaps (the largest free block:
    the largest of any), and {heap name: committed bytes}."""
    done = wine.run("load_into_process.exe", "tessary.exe",
                    wine_app.windows_path(wine.BUILD / "heap_census.dll"), timeout=120)
    assert done.returncode == 0, done.stderr
    report = wine.BUILD / f"heap_census-{int(done.stdout.split()[0])}.txt"
    totals, committed = {}, {}
    for line in report.read_text().splitlines():
        fields = line.split()
        figures = {name: int(value) for name, value in zip(fields[2::2], fields[3::2])}
        committed[fields[1]] = committed.get(fields[1], 0) + figures["committed"]
        for name, value in figures.items():
            combine = max if name == "largest_free" else lambda a, b: a + b
            totals[name] = combine(totals.get(name, 0), value)
    report.unlink()
    return totals, committed


def call(client, method, arguments):
    answer = client.send("glimrascan", codec.encode_method_call(method, arguments))
    return isinstance(codec.decode_envelope(answer), codec.Success)


def main():
    assert FEYN.is_file(), f"no {FEYN}: the build fetches it"
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        dense = folder / "dense-4mp.png"
        width, height, lines = draw_dense_page(dense)
        dense_bytes = dense.read_bytes()
        kinds = (
            ("feyn.tif", "recognizeText", {"imagePath": wine_app.windows_path(FEYN)}),
            (f"4 MP bytes ({width}x{height}, {lines} lines)", "recognizeTextFromBytes",
             {"imageBytes": dense_bytes}),
        )
        app = wine_app.RunningApp("tessary.exe", [], folder / "app")
        try:
            client = app.connect()
            pid = app.process.pid
            print(f"blocks of {CALLS_PER_BLOCK} calls, kinds in turn, for {MINUTES:g} minutes, "
                  f"the heaps counted every {COUNT_EVERY} blocks; "
                  f"MiB: anonymous resident memory (first call of the block -> last), then the "
                  f"heaps: committed, in use (large blocks), free")
            started = time.monotonic()
            block = 0
            last = False
            while not last:
                name, method, arguments = kinds[block % 2]
                failures, after_call = 0, []
                block_started = time.monotonic()
                for _ in range(CALLS_PER_BLOCK):
                    failures += not call(client, method, arguments)
                    after_call.append(rss_anon_mib(pid))
                line = (f"block {block + 1:3d} {name:36s} {time.monotonic() - block_started:5.1f} s "
                        f"{failures} failed; anon {after_call[0]:6.1f} -> {after_call[-1]:6.1f}")
                last = time.monotonic() - started >= MINUTES * 60
                if (block + 1) % COUNT_EVERY == 0 or last:
                    totals, committed = heap_census()
                    line += (f"; heaps: committed {totals['committed'] / MIB:6.1f} ("
                             f"{', '.join(f'{k} {v / MIB:.1f}' for k, v in committed.items())}), "
                             f"in use {totals['busy'] / MIB:5.1f} ({totals['large'] / MIB:4.1f} "
                             f"large, {totals['blocks']} blocks), free {totals['free'] / MIB:5.1f} "
                             f"in {totals['free_blocks']} blocks (largest "
                             f"{totals['largest_free'] / MIB:.2f})")
                print(line, flush=True)
                block += 1
        finally:
            app.stop()


if __name__ == "__main__":
    main()
