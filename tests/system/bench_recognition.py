#!/usr/bin/env python3
"""Figures for "recognizeTextFromBytes" on the real tessary.exe over the
stand-in Windows Runtime (printed, never judged):

- time: pages of 1, 4 and 16 megapixels with lines of text, each call split
  into the steps the stand-in journals (the writer's copy, the store,
  decoder creation, the bitmap's decoding, loading the language data when
  no engine is kept yet, recognition) and the rest (driver transport, the
  method codec, the plug-in's own work and its waits), against Tesseract's
  own time on the same bitmap in the same call. Goal: everything beyond
  Tesseract's own recognition, engine creation included, under 10% of it
  at 1 MP. The first call of the app loads the language data once; the
  calls after it find the engine kept;
- memory at 16 MP, grey and colour: the app's peak resident memory during
  one call above what it held before, against the decoded bitmap (goal: at
  most 3x);
- memory over 1,000 calls (valid pages, truncated images, empty byte
  lists): what the app holds after each hundred (goal: no growth beyond
  the bound printed).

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
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
WORDS = ("paper", "window", "reading", "engine", "letter", "morning", "garden", "number")
CALLS = 1000
# Allowed growth over the calls after the first hundred: the C runtime's
# heap keeps some freed blocks for reuse, which is not growth per call.
GROWTH_BOUND_MIB = 4.0


def draw_page(path, megapixels, background="white"):
    """A page of the given size in the proportions of A4 with lines of six
    words, in type scaled to the page (about 300 dpi at 8.7 MP)."""
    width = int((megapixels * 1e6 / 1.4142) ** 0.5)
    height = int(width * 1.4142)
    scale = width / 2480
    pointsize = max(12, int(40 * scale))
    step = int(78 * scale)
    lines = max(1, int((height - 500 * scale) / step))
    command = ["convert", "-size", f"{width}x{height}", f"xc:{background}", "-font", FONT,
               "-pointsize", str(pointsize), "-fill", "black"]
    for i in range(lines):
        words = " ".join(WORDS[(i + k) % len(WORDS)] for k in range(6))
        command += ["-annotate", f"+{int(200 * scale)}+{int(250 * scale) + step * i}",
                    f"{i + 1}. {words}"]
    kind = ["-type", "Grayscale"] if background == "white" else ["-type", "TrueColor"]
    subprocess.run(command + ["-alpha", "off", *kind, "-depth", "8", str(path)],
                   check=True, timeout=300)
    return width, height, lines


def journal_steps(path, start):
    """{step: microseconds} from the lines after line `start`, and the
    count of lines."""
    steps = {}
    lines = wine_app.read_lines(path)
    for line in lines[start:]:
        match = re.match(r"(\S+) (\d+) us", line)
        if match:
            steps[match[1]] = steps.get(match[1], 0) + int(match[2])
    return steps, len(lines)


def status_kib(pid, field):
    status = pathlib.Path(f"/proc/{pid}/status").read_text()
    return int(re.search(rf"{field}:\s+(\d+) kB", status)[1])


def reset_peak(pid):
    # Writing 5 to clear_refs resets the peak resident size (VmHWM).
    pathlib.Path(f"/proc/{pid}/clear_refs").write_text("5")


def recognize(client, data):
    answer = client.send("glimrascan", codec.encode_method_call(
        "recognizeTextFromBytes", {"imageBytes": data}))
    return answer[:1] == b"\x00", answer


def time_pages(app, client, folder, journal):
    seen = journal_steps(journal, 0)[1]
    for megapixels in (1, 4, 16):
        page = folder / f"page-{megapixels}mp.png"
        width, height, lines = draw_page(page, megapixels)
        data = page.read_bytes()
        print(f"page {width}x{height} ({megapixels} MP), {lines} lines, PNG {len(data)} bytes, "
              f"decoded Gray8 {width * height} bytes")
        for round_number in range(1, ROUNDS + 1):
            started = time.perf_counter()
            success, answer = recognize(client, data)
            total_us = (time.perf_counter() - started) * 1e6
            steps, seen = journal_steps(journal, seen)
            tesseract = steps.get("tesseract_recognize", 0)
            timed = sum(steps.get(k, 0) for k in ("write", "store", "decoder", "bitmap",
                                                    "recognize"))
            beyond = total_us - tesseract
            found = answer.count(b"\n") + 1 if success else 0
            print(f"  round {round_number}: {'success' if success else 'error'} "
                  f"({found} lines), total {total_us / 1000:.1f} ms")
            for name in ("write", "store", "decoder", "bitmap", "recognize", "tesseract_init",
                         "tesseract_recognize"):
                print(f"    {name:20s} {steps.get(name, 0) / 1000:9.1f} ms")
            print(f"    {'rest (codec, driver)':20s} {(total_us - timed) / 1000:9.1f} ms")
            print(f"    beyond Tesseract's own recognition (engine creation included): "
                  f"{beyond / 1000:.1f} ms = {100 * beyond / max(tesseract, 1):.1f}% of it")


def peak_memory(app, client, folder):
    for name, background, bytes_per_pixel in (("grey", "white", 1),
                                               ("colour", "lightyellow", 4)):
        page = folder / f"page-16mp-{name}.png"
        width, height, _ = draw_page(page, 16, background)
        data = page.read_bytes()
        decoded = ((width * bytes_per_pixel + 3) & ~3) * height
        pid = app.process.pid
        before = status_kib(pid, "VmRSS")
        reset_peak(pid)
        success, _ = recognize(client, data)
        peak = status_kib(pid, "VmHWM")
        extra = (peak - before) / 1024
        print(f"16 MP {name} page {width}x{height}: {'success' if success else 'error'}; "
              f"resident {before / 1024:.1f} MiB before, peak {peak / 1024:.1f} MiB: "
              f"+{extra:.1f} MiB = {extra * 2**20 / decoded:.2f}x the decoded bitmap "
              f"({decoded / 2**20:.1f} MiB), PNG {len(data) / 2**20:.1f} MiB")


def memory_over_calls(app, client, folder):
    page = folder / "small.png"
    draw = ["convert", "-size", "600x120", "xc:white", "-font", FONT, "-pointsize", "36",
            "-fill", "black", "-annotate", "+20+70", "Memory per call", "-alpha", "off",
            "-type", "Grayscale", "-depth", "8", str(page)]
    subprocess.run(draw, check=True, timeout=60)
    valid = page.read_bytes()
    kinds = (("valid PNG", valid), ("truncated PNG", valid[: len(valid) // 2]),
             ("empty byte list", b""))
    pid = app.process.pid
    for name, data in kinds:
        held = []
        for call in range(1, CALLS + 1):
            recognize(client, data)
            if call % 100 == 0:
                held.append(status_kib(pid, "RssAnon") / 1024)
        growth = held[-1] - held[0]
        verdict = "within" if growth <= GROWTH_BOUND_MIB else "BEYOND"
        print(f"{CALLS} calls with a {name}: anonymous resident memory after each hundred "
              f"{', '.join(f'{v:.1f}' for v in held)} MiB; growth after the first hundred "
              f"{growth:+.1f} MiB ({growth * 1024 / (CALLS - 100):+.2f} KiB per call), "
              f"{verdict} the bound of {GROWTH_BOUND_MIB} MiB")


def main():
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        journal = folder / "winrt-journal"
        app = wine_app.RunningApp("tessary.exe", [], folder / "app",
                                  env={"TESSARY_WINRT_JOURNAL": wine_app.windows_path(journal)})
        try:
            client = app.connect()
            time_pages(app, client, folder, journal)
            peak_memory(app, client, folder)
            memory_over_calls(app, client, folder)
        finally:
            app.stop()


if __name__ == "__main__":
    main()
