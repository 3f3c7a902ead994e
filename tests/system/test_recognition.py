"""Recognition of printed text end to end: "glimrascan" on the real
tessary.exe, through the plug-in's binding to the Windows Runtime classes,
served under Wine by the stand-in runtime (Wine's imaging component to
decode, Tesseract to read). Every image is drawn here with ImageMagick.
Replies are compared byte for byte, so an error with details would not
match."""
import contextlib
import struct
import subprocess
import zlib

import pytest

import standard_codec as codec
import wine
import wine_app
from wine_app import windows_path

CHANNEL = "glimrascan"
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
SETTINGS = "HKCU\\Software\\Tessary\\WinrtStandIn"

UNKNOWN = codec.encode_error("OCR_ERROR", "Unknown error during OCR processing")
NO_ENGINE = codec.encode_error("OCR_ENGINE_ERROR", "Failed to create OCR engine")
OUT_OF_MEMORY = codec.encode_error("OCR_ERROR", "OCR failed: bad allocation")

ONE_LINE = "The quick brown fox"
TWO_LINES = ["Reading order matters", "Second line here"]


def draw(path, lines, width=900, pointsize=48):
    """Black text on white, one line per entry, in DejaVu Sans; the format
    follows the file name's extension."""
    height = 60 + 90 * max(len(lines), 1)
    command = ["convert", "-size", f"{width}x{height}", "xc:white", "-font", FONT,
               "-pointsize", str(pointsize), "-fill", "black"]
    for i, line in enumerate(lines):
        command += ["-annotate", f"+40+{90 + 90 * i}", line]
    # 8-bit RGB without alpha: ImageMagick's own choice for TIFF (16-bit
    # grey with alpha) is a layout Wine's TIFF decoder refuses.
    subprocess.run(command + ["-alpha", "off", "-type", "TrueColor", "-depth", "8", str(path)],
                   check=True, timeout=60)
    return path


def reg(*args):
    return subprocess.run(["wine", "reg", *args], env=wine.wine_environment(),
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=120)


@contextlib.contextmanager
def setting(name, value):
    """One of the stand-in runtime's settings, removed again afterwards."""
    reg("add", SETTINGS, "/v", name, "/d", value, "/f").check_returncode()
    try:
        yield
    finally:
        reg("delete", SETTINGS, "/v", name, "/f")


def from_file(client, path):
    return client.send(CHANNEL, codec.encode_method_call(
        "recognizeText", {"imagePath": windows_path(path)}))


def from_bytes(client, data):
    return client.send(CHANNEL, codec.encode_method_call(
        "recognizeTextFromBytes", {"imageBytes": bytes(data)}))


def text(value):
    return codec.encode_success(value)


@pytest.fixture
def app(launch_app):
    return launch_app("tessary.exe")


@pytest.fixture
def sample(tmp_path):
    """A PNG of one line, for the call after an error."""
    return draw(tmp_path / "sample.png", [ONE_LINE])


def still_serving(app, sample):
    assert from_file(app.driver, sample) == text(ONE_LINE)
    assert app.process.poll() is None


@pytest.mark.parametrize("extension", ["png", "jpg", "bmp", "gif", "tif"])
def test_one_line_from_a_file_and_from_its_bytes(app, tmp_path, extension):
    image = draw(tmp_path / f"line.{extension}", [ONE_LINE])
    assert from_file(app.driver, image) == text(ONE_LINE)
    assert from_bytes(app.driver, image.read_bytes()) == text(ONE_LINE)


def test_two_lines_are_joined_by_one_line_feed_and_none_at_the_end(app, tmp_path):
    image = draw(tmp_path / "two.png", TWO_LINES)
    assert from_bytes(app.driver, image.read_bytes()) == text("\n".join(TWO_LINES))


def test_a_file_under_a_non_ascii_folder_and_name(app, tmp_path):
    folder = tmp_path / "Übersicht ünd Ωmega"
    folder.mkdir()
    image = draw(folder / "straße 東.png", [ONE_LINE])
    assert from_file(app.driver, image) == text(ONE_LINE)


def test_a_blank_page_is_the_empty_string(app, tmp_path):
    image = tmp_path / "blank.png"
    subprocess.run(["convert", "-size", "600x400", "xc:white", str(image)], check=True)
    assert from_bytes(app.driver, image.read_bytes()) == text("")


def test_cyrillic_text_comes_back_as_utf8(launch_app, tmp_path):
    image = draw(tmp_path / "cyrillic.png", ["Привет мир"])
    with setting("Languages", "ru-RU"):
        client = launch_app("tessary.exe").driver
        assert from_file(client, image) == text("Привет мир")


def huge_png(side=100000):
    """A PNG header claiming side x side grey pixels, with one row of data."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", side, side, 8, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(b"\x00" + b"\xff" * side)) + chunk(b"IEND", b""))


def test_a_file_no_decoder_takes_is_an_unknown_error(app, tmp_path, sample):
    text_file = tmp_path / "notes.txt"
    text_file.write_text("not an image\n")
    assert from_file(app.driver, text_file) == UNKNOWN
    still_serving(app, sample)


def test_no_usable_language_is_the_engine_error(app, sample):
    # Klingon: no recognition data for it is installed.
    with setting("Languages", "tlh-Latn;xx-XX"):
        assert from_file(app.driver, sample) == NO_ENGINE
    still_serving(app, sample)


# The tables below are one case per row on one app: starting the host under
# Wine for each row would cost seconds a row. The app lives until the end of
# the module, and only one host may run per prefix, so every test that
# starts an app of its own stands above this line.
@pytest.fixture(scope="module")
def shared_app(tmp_path_factory):
    launch, stop_all = wine_app.launcher(tmp_path_factory.mktemp("shared-app"))
    yield launch("tessary.exe")
    stop_all()


# Blocks that no decoder takes, made from the one-line sample.
UNDECODABLE = {
    "empty": lambda whole: b"",
    "text": lambda whole: b"just some text, not an image\n",
    "half_a_png": lambda whole: whole[: len(whole) // 2],
    "huge_png_header": lambda whole: huge_png(),
}


@pytest.mark.parametrize("kind", UNDECODABLE)
def test_bytes_no_decoder_takes_are_an_unknown_error(shared_app, sample, kind):
    data = UNDECODABLE[kind](sample.read_bytes())
    assert from_bytes(shared_app.driver, data) == UNKNOWN
    still_serving(shared_app, sample)


# Each fault knob of the stand-in runtime, and the row of the failure table
# that answers it.
FAULTS = [
    ("stream=outofmemory", OUT_OF_MEMORY),
    ("stream=0x80004005", UNKNOWN),
    ("writer=0x80070005", UNKNOWN),
    ("store=outofmemory", OUT_OF_MEMORY),
    ("store=0x80004005", UNKNOWN),
    ("store=cancel", UNKNOWN),
    ("decoder=outofmemory", OUT_OF_MEMORY),
    ("decoder=0x88982f07", UNKNOWN),
    ("decoder=cancel", UNKNOWN),
    ("bitmap=outofmemory", OUT_OF_MEMORY),
    ("bitmap=cancel", UNKNOWN),
    ("engine=outofmemory", OUT_OF_MEMORY),
    ("engine=0x80004005", UNKNOWN),
    ("recognize=outofmemory", OUT_OF_MEMORY),
    ("recognize=0x80070057", UNKNOWN),
    ("recognize=cancel", UNKNOWN),
    ("write=0x80004005", UNKNOWN),
    ("detach=outofmemory", OUT_OF_MEMORY),
    ("store.start=null", UNKNOWN),
    ("decoder.status=0x80004005", UNKNOWN),
    ("bitmap.handler=outofmemory", OUT_OF_MEMORY),
    ("recognize=null", UNKNOWN),
    ("engine=null", NO_ENGINE),
    ("lines=0x80004005", UNKNOWN),
    ("line=null", UNKNOWN),
    ("text=outofmemory", OUT_OF_MEMORY),
]


@pytest.mark.parametrize("knob, expected", FAULTS, ids=[knob for knob, _ in FAULTS])
def test_each_fault_knob_gives_its_row_and_the_next_call_succeeds(shared_app, sample, knob,
                                                                   expected):
    with setting("Fault", knob):
        assert from_file(shared_app.driver, sample) == expected
    still_serving(shared_app, sample)
