#!/usr/bin/env python3
"""Figures for one "recognizeTextFromBytes" of an A4 page at 300 dpi with 40
lines of text, on the real tessary.exe over the stand-in Windows Runtime
(printed, never judged):

- the call's time as the driver sees it, split into the steps the stand-in
  journals (the writer's copy, the store, decoder creation, the bitmap's
  decoding, recognition) and the rest (driver transport, the method codec,
  the plug-in's own work and its waits), against Tesseract's own time on
  the same decoded bitmap in the same call (goal: the pipeline adds under
  10% to the recogniser's time);
- the app's peak private memory during the call against the encoded size
  plus the decoded bitmap.

Run by `./dev bench` (TESSARY_BUILD, WINEPREFIX and DISPLAY set).
"""
import pathlib
import re
import subprocess
import tempfile
import time

import standard_codec as codec
import wine_app

ROUNDS = 3
WIDTH, HEIGHT = 2480, 3508  # A4 at 300 dpi
LINES = 40
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
WORDS = ("paper", "window", "reading", "engine", "letter", "morning", "garden", "number")


def draw_page(path):
    command = ["convert", "-size", f"{WIDTH}x{HEIGHT}", "xc:white", "-font", FONT,
               "-pointsize", "40", "-fill", "black"]
    for i in range(LINES):
        words = " ".join(WORDS[(i + k) % len(WORDS)] for k in range(6))
        command += ["-annotate", f"+200+{250 + 78 * i}", f"{i + 1}. {words}"]
    subprocess.run(command + ["-alpha", "off", "-type", "Grayscale", "-depth", "8", str(path)],
                   check=True, timeout=120)


def journal_steps(path, start):
    """{step: microseconds}, {step: peak private bytes at its end}, from the
    lines after line `start`."""
    steps, peaks = {}, {}
    lines = wine_app.read_lines(path)
    for line in lines[start:]:
        match = re.match(r"(\S+) (\d+) us peak_private=(\d+)", line)
        if match:
            steps[match[1]] = steps.get(match[1], 0) + int(match[2])
            peaks[match[1]] = int(match[3])
    return steps, peaks, len(lines)


def peak_rss_kib(pid):
    status = pathlib.Path(f"/proc/{pid}/status").read_text()
    return int(re.search(r"VmHWM:\s+(\d+) kB", status)[1])


def main():
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        page = folder / "page.png"
        draw_page(page)
        data = page.read_bytes()
        decoded = WIDTH * HEIGHT  # an 8-bit grey PNG decodes to a Gray8 bitmap
        journal = folder / "winrt-journal"
        app = wine_app.RunningApp("tessary.exe", [], folder / "app",
                                  env={"TESSARY_WINRT_JOURNAL": wine_app.windows_path(journal)})
        try:
            client = app.connect()
            message = codec.encode_method_call("recognizeTextFromBytes", {"imageBytes": data})
            print(f"page {WIDTH}x{HEIGHT}, {LINES} lines, PNG {len(data)} bytes, "
                  f"decoded Gray8 {decoded} bytes")
            seen = 0
            for round_number in range(1, ROUNDS + 1):
                rss_before = peak_rss_kib(app.process.pid)
                started = time.perf_counter()
                answer = client.send("glimrascan", message)
                total_us = (time.perf_counter() - started) * 1e6
                steps, peaks, seen = journal_steps(journal, seen)
                success = answer[:1] == b"\x00"
                lines = answer.count(b"\n") + 1 if success else 0
                tesseract = steps.get("tesseract_recognize", 0)
                timed = sum(steps.get(k, 0) for k in ("write", "store", "decoder", "bitmap",
                                                        "recognize"))
                pipeline = total_us - tesseract
                outcome = "success" if success else "error"
                print(f"round {round_number}: {outcome} ({lines} lines), "
                      f"total {total_us / 1000:.1f} ms")
                for name in ("write", "store", "decoder", "bitmap", "recognize",
                             "tesseract_init", "tesseract_recognize"):
                    print(f"  {name:20s} {steps.get(name, 0) / 1000:9.1f} ms")
                print(f"  {'rest (codec, driver)':20s} {(total_us - timed) / 1000:9.1f} ms")
                print(f"  pipeline beyond Tesseract's own recognition: {pipeline / 1000:.1f} ms "
                      f"= {100 * pipeline / max(tesseract, 1):.1f}% of it "
                      f"(without the per-call engine load: "
                      f"{100 * (pipeline - steps.get('tesseract_init', 0)) / max(tesseract, 1):.1f}%)")
                mib = {k: v / 2**20 for k, v in peaks.items()}
                print(f"  peak private (PeakPagefileUsage) after the write "
                      f"{mib.get('write', 0):.1f} MiB, after decoding {mib.get('bitmap', 0):.1f} MiB,"
                      f" after recognition {mib.get('recognize', 0):.1f} MiB;"
                      f" peak RSS {rss_before / 1024:.1f} -> "
                      f"{peak_rss_kib(app.process.pid) / 1024:.1f} MiB;"
                      f" encoded + decoded {(len(data) + decoded) / 2**20:.1f} MiB")
        finally:
            app.stop()


if __name__ == "__main__":
    main()
