"""Real scanned pages, which nobody here drew: the app reads them exactly
as Tesseract's own command line (Debian's `tesseract`, the same engine and
language data) reads the same pixels, which analyses the page's layout,
takes the file's resolution (or estimates one when the file states none)
and thresholds colour as colour. The pages are Leptonica's samples, which
the build fetches with Leptonica's source.

PNG and TIFF pages decode to the same pixels on both sides, so the command
line reads the file itself. JPEG pages are decoded by Wine's imaging
component in the app and by libjpeg-turbo on the command line: the command
line reads Wine's pixels (decode_probe.exe), which must give the app's words
exactly. Wine's grey pixels are libjpeg-turbo's; its colour pixels differ a
little, and Tesseract reads some colour pages quite otherwise from that
alone, so a colour JPEG's likeness to the command line's reading of the
file itself is printed, not bounded: it measures Wine's decoder, not the
app.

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

# Pages of each kind: how they are stored, their colour, their resolution
# (stated, or none, which leaves it to Tesseract's estimate), their layout.
PAGE_KINDS = {
    "feyn.tif": "1-bit Group 4 TIFF, 300 dpi, one column",
    "pageseg3.tif": "1-bit Group 4 TIFF, 300 dpi, columns and a figure",
    "words.15.tif": "1-bit Group 4 TIFF, 150 dpi, one column",
    "feyn-fract.tif": "1-bit Group 4 TIFF, 72 dpi, a fragment",
    "table.15.tif": "1-bit Group 4 TIFF, 150 dpi, a table of numbers",
    "rabi.png": "1-bit PNG, no resolution, one column",
    "patent.png": "1-bit PNG, 300 dpi, two columns",
    "tribune-page-4x.png": "1-bit PNG, no resolution, a newspaper page",
    "w91frag.jpg": "grey JPEG, no resolution, two columns",
    "lucasta.150.jpg": "grey JPEG, 150 dpi, one column",
    "zanotti-78.png": "colour PNG, 150 dpi, one column",
    "zanotti-78.jpg": "colour JPEG, 150 dpi, one column",
    "cat.007.jpg": "colour JPEG, no resolution, a catalogue's entries",
}
# A colour page in pixels both sides decode alike: the JPEG decoded here,
# without loss.
MADE_FROM = {"zanotti-78.png": "zanotti-78.jpg"}


def decoded_by_wine(page, folder):
    """The page as the app's imaging decodes it, as a PNG with the file's
    stated resolution, and the decoded PGM/PPM."""
    raw = folder / (page.name + (".pgm" if "grey" in PAGE_KINDS[page.name] else ".ppm"))
    done = wine.run("decode_probe.exe", windows_path(page), windows_path(raw), timeout=120)
    assert done.returncode == 0, done.stderr
    stated = subprocess.run(["identify", "-format", "%U %x", str(page)], capture_output=True,
                            text=True, check=True, timeout=60).stdout.split()
    density = ["-units", "PixelsPerInch", "-density", stated[1]] if stated[0] == "PixelsPerInch" else []
    png = folder / (page.name + ".wine.png")
    subprocess.run(["convert", str(raw), *density, str(png)], check=True, timeout=60)
    return png, raw


def decoded_by_libjpeg(page, like):
    """The page's samples as libjpeg-turbo decodes them, grey or RGB as in
    `like` (PGM or PPM)."""
    kind = "gray" if like.suffix == ".pgm" else "rgb"
    return subprocess.run(["convert", str(page), "-depth", "8", f"{kind}:-"],
                          capture_output=True, check=True, timeout=60).stdout


def samples(data):
    """The samples of decode_probe's binary PGM/PPM (a three-line header)."""
    return data.split(b"\n", 3)[3]


@pytest.fixture(scope="module")
def pages(tmp_path_factory):
    """{name: (path the app reads, path the command line reads)}."""
    assert PAGES.is_dir(), f"no sample pages at {PAGES}: the build fetches them"
    folder = tmp_path_factory.mktemp("pages")
    paths = {}
    for name in PAGE_KINDS:
        if name in MADE_FROM:
            made = folder / name
            subprocess.run(["convert", str(PAGES / MADE_FROM[name]), str(made)],
                           check=True, timeout=60)
            paths[name] = (made, made)
        elif name.endswith(".jpg"):
            paths[name] = (PAGES / name, decoded_by_wine(PAGES / name, folder)[0])
        else:
            paths[name] = (PAGES / name, PAGES / name)
    return paths


def command_line_words(page):
    done = subprocess.run(["tesseract", str(page), "stdout", "-l", "eng"],
                          env={**os.environ, "OMP_THREAD_LIMIT": "1"},
                          capture_output=True, check=True, timeout=600)
    return done.stdout.decode("utf-8").split()


@pytest.fixture(scope="module")
def references(pages):
    """The command line's words for each page's pixels, computed two at a
    time in the background."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        yield {name: pool.submit(command_line_words, pixels)
               for name, (_, pixels) in pages.items()}


def recognize(client, path):
    answer = client.send("glimrascan", codec.encode_method_call(
        "recognizeText", {"imagePath": windows_path(path)}))
    envelope = codec.decode_envelope(answer)
    assert isinstance(envelope, codec.Success), envelope
    return envelope.value


def similarity(ours, theirs):
    return difflib.SequenceMatcher(None, ours, theirs, autojunk=False).ratio()


def test_pages_of_each_kind_read_as_the_command_line_reads_their_pixels(launch_app, pages,
                                                                       references):
    app = launch_app("tessary.exe")
    texts, otherwise = {}, {}
    for name, kind in PAGE_KINDS.items():
        texts[name] = recognize(app.driver, pages[name][0])
        words = texts[name].split()
        if words != references[name].result():
            otherwise[name] = round(similarity(words, references[name].result()), 3)
        print(f"{name} ({kind}): {len(words)} words, "
              f"{'identical' if name not in otherwise else otherwise[name]}")
    assert not otherwise, f"pages read otherwise than the command line reads them: {otherwise}"
    # The engine kept since the first page reads it again as it did then.
    first = next(iter(PAGE_KINDS))
    assert recognize(app.driver, pages[first][0]) == texts[first]
    # Neither Leptonica nor Tesseract writes to the app's standard error.
    for message in ("Error in ", "Warning in ", "Estimating resolution", "Detected "):
        assert message not in app.stderr(), message


def test_wine_decodes_grey_jpegs_as_libjpeg_does_and_colour_ones_a_little_otherwise(tmp_path):
    for name in (n for n in PAGE_KINDS if n.endswith(".jpg")):
        wine_png, raw = decoded_by_wine(PAGES / name, tmp_path)
        wine_samples = samples(raw.read_bytes())
        libjpeg_samples = decoded_by_libjpeg(PAGES / name, raw)
        assert len(wine_samples) == len(libjpeg_samples), name
        differences = [abs(a - b) for a, b in zip(wine_samples, libjpeg_samples) if a != b]
        read = similarity(command_line_words(wine_png), command_line_words(PAGES / name))
        print(f"{name}: {len(differences) / len(wine_samples):.1%} of the samples differ, "
              f"by {max(differences, default=0)} at most; the command line reads Wine's "
              f"pixels {read:.3f} like the file")
        if "grey" in PAGE_KINDS[name]:
            assert not differences, name
        else:
            # A little otherwise, not another image.
            assert differences and max(differences) <= 64, name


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
