"""Real scanned pages, which nobody here drew: the app reads them as
Tesseract's own command line (Debian's `tesseract`, the same engine and
language data) reads the same files, which analyses the page's layout,
takes the file's resolution (or estimates one when the file states none)
and thresholds colour as colour. The pages are Leptonica's samples, which
the build fetches with Leptonica's source.

The command line's words are computed here, while the app recognises, and
the two word sequences are compared with difflib."""
import concurrent.futures
import difflib
import os
import subprocess

import pytest

import standard_codec as codec
import wine
from wine_app import windows_path

PAGES = wine.BUILD.parent / "_deps" / "ocr" / "leptonlib-src" / "prog"
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
LEAST_SIMILARITY = 0.95

# Pages of each kind: how they are stored, their colour, their resolution
# (stated, or none, which leaves it to Tesseract's estimate), their layout.
PAGE_KINDS = {
    "feyn.tif": "1-bit Group 4 TIFF, 300 dpi, one column",
    "pageseg3.tif": "1-bit Group 4 TIFF, 300 dpi, columns and a figure",
    "words.15.tif": "1-bit Group 4 TIFF, 150 dpi, one column",
    "feyn-fract.tif": "1-bit Group 4 TIFF, 72 dpi, a fragment",
    "rabi.png": "1-bit PNG, no resolution, one column",
    "patent.png": "1-bit PNG, 300 dpi, two columns",
    "w91frag.jpg": "grey JPEG, no resolution, two columns",
    "lucasta.150.jpg": "grey JPEG, 150 dpi, one column",
    "zanotti-78.png": "colour PNG, 150 dpi, one column",
}
# Colour pages come as JPEGs only; Wine's JPEG decoder gives colour pixels a
# little other than the command line's, which reads those pages otherwise
# by itself. The colour page is that JPEG decoded here, without loss.
MADE_FROM = {"zanotti-78.png": "zanotti-78.jpg"}


@pytest.fixture(scope="module")
def pages(tmp_path_factory):
    """{name: path} of every page, the colour one made from its JPEG."""
    assert PAGES.is_dir(), f"no sample pages at {PAGES}: the build fetches them"
    folder = tmp_path_factory.mktemp("pages")
    paths = {}
    for name in PAGE_KINDS:
        if name in MADE_FROM:
            paths[name] = folder / name
            subprocess.run(["convert", str(PAGES / MADE_FROM[name]), str(paths[name])],
                           check=True, timeout=60)
        else:
            paths[name] = PAGES / name
    return paths


def command_line_words(page):
    done = subprocess.run(["tesseract", str(page), "stdout", "-l", "eng"],
                          env={**os.environ, "OMP_THREAD_LIMIT": "1"},
                          capture_output=True, check=True, timeout=600)
    return done.stdout.decode("utf-8").split()


@pytest.fixture(scope="module")
def references(pages):
    """The command line's words for each page, computed two at a time in
    the background."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        yield {name: pool.submit(command_line_words, path) for name, path in pages.items()}


def recognize(client, path):
    answer = client.send("glimrascan", codec.encode_method_call(
        "recognizeText", {"imagePath": windows_path(path)}))
    envelope = codec.decode_envelope(answer)
    assert isinstance(envelope, codec.Success), envelope
    return envelope.value


def similarity(ours, theirs):
    return difflib.SequenceMatcher(None, ours, theirs, autojunk=False).ratio()


def test_pages_of_each_kind_read_as_the_command_line_reads_them(launch_app, pages, references):
    app = launch_app("tessary.exe")
    ratios, texts = {}, {}
    for name, kind in PAGE_KINDS.items():
        texts[name] = recognize(app.driver, pages[name])
        ratios[name] = similarity(texts[name].split(), references[name].result())
        print(f"{name} ({kind}): {len(texts[name].split())} words, "
              f"similarity {ratios[name]:.3f}")
    poor = {name: round(ratio, 3) for name, ratio in ratios.items() if ratio < LEAST_SIMILARITY}
    assert not poor, f"pages read otherwise than the command line reads them: {poor}"
    # The engine kept since the first page reads it again as it did then.
    first = next(iter(PAGE_KINDS))
    assert recognize(app.driver, pages[first]) == texts[first]
    # Neither Leptonica nor Tesseract writes to the app's standard error.
    for message in ("Error in ", "Warning in ", "Estimating resolution", "Detected "):
        assert message not in app.stderr(), message


def draw_columns(path, left, right):
    """Two columns of lines side by side, as a page set in columns."""
    command = ["convert", "-size", "1700x800", "xc:white", "-font", FONT, "-pointsize", "36",
               "-fill", "black"]
    for i, (one, other) in enumerate(zip(left, right)):
        command += ["-annotate", f"+60+{100 + 60 * i}", one,
                    "-annotate", f"+900+{100 + 60 * i}", other]
    subprocess.run(command + ["-alpha", "off", "-type", "Grayscale", "-depth", "8", str(path)],
                   check=True, timeout=60)
    return path


LEFT = ["Adaptive coding keeps", "a model of the text", "that both ends update",
        "after every token sent", "so neither sends it"]
RIGHT = ["Static coding fixes", "its model in advance", "and transmits it first",
         "before any message", "which costs some bits"]


def test_two_columns_are_read_one_after_the_other_without_merging_lines(launch_app, tmp_path):
    page = draw_columns(tmp_path / "columns.png", LEFT, RIGHT)
    lines = recognize(launch_app("tessary.exe").driver, page).split("\n")
    assert lines == LEFT + RIGHT
