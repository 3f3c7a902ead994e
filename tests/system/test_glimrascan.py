"""The text recognition plug-in on "glimrascan", driven through the stand-in
Dart program on the real tessary.exe: the Windows versions it names, the
argument and file checks in their order, and recognition reaching the
Windows Runtime. Replies are checked byte for byte, so an error with details
would not match."""
import contextlib
import json
import struct
import subprocess
import zlib

import pytest

import standard_codec as codec
import wine
import wine_app

CHANNEL = "glimrascan"
NOT_IMPLEMENTED = b""
# Per-program Windows version, read by Wine when a program starts.
APP_DEFAULTS = "HKCU\\Software\\Wine\\AppDefaults\\tessary.exe"
STREAM_CLASS = ("HKLM\\Software\\Microsoft\\WindowsRuntime\\ActivatableClassId\\"
                "Windows.Storage.Streams.InMemoryRandomAccessStream")


def error(code, message):
    return codec.encode_error(code, message)


FORMAT = error("INVALID_ARGUMENTS", "Invalid argument format")
NO_PATH = error("INVALID_ARGUMENTS", "Missing imagePath argument")
PATH_TYPE = error("INVALID_ARGUMENTS", "Invalid imagePath type")
NO_BYTES = error("INVALID_ARGUMENTS", "Missing imageBytes argument")
BYTES_TYPE = error("INVALID_ARGUMENTS", "Invalid imageBytes type")
FILE_READ = error("FILE_READ_ERROR", "Failed to read image file")
UNSUPPORTED = error("UNSUPPORTED_VERSION", "OCR requires Windows 10 or later")
UNKNOWN = error("OCR_ERROR", "Unknown error during OCR processing")


def reg(*args):
    return subprocess.run(["wine", "reg", *args], env=wine.wine_environment(),
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=120)


@contextlib.contextmanager
def windows_version(version):
    """tessary.exe starts as `version` (a Wine name such as "win81"), or as
    the prefix's own Windows for None."""
    reg("delete", APP_DEFAULTS, "/v", "Version", "/f")
    if version is not None:
        reg("add", APP_DEFAULTS, "/v", "Version", "/d", version, "/f").check_returncode()
    try:
        yield
    finally:
        reg("delete", APP_DEFAULTS, "/v", "Version", "/f")


def png(width=8, height=8):
    """A valid white greyscale PNG."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = b"".join(b"\x00" + b"\xff" * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def send(client, method, arguments=None):
    return client.send(CHANNEL, codec.encode_method_call(method, arguments))


def recognize_file(client, path):
    return send(client, "recognizeText", {"imagePath": path})


def test_the_prefix_reports_windows_10_to_a_program_with_the_hosts_manifest():
    with windows_version(None):
        done = wine.run("version_probe.exe")
    assert done.returncode == 0, done.stderr
    seen = json.loads(done.stdout.decode().strip().splitlines()[-1])
    assert (seen["major"], seen["minor"], seen["reported"], seen["windows10"]) \
        == (10, 0, [10, 0], True)


@pytest.mark.parametrize("version, text, available", [
    (None, "Windows 10+", True),
    ("win81", "Windows 8", False),
    ("win8", "Windows 8", False),
    ("win7", "Windows 7", False),
    ("winxp", "Windows ", False),
])
def test_the_version_names_and_the_gate_after_the_checks(launch_app, tmp_path, version, text,
                                                         available):
    with windows_version(version):
        client = launch_app("tessary.exe").driver
    for arguments in (None, {"ignored": 1}):
        assert send(client, "getPlatformVersion", arguments) == codec.encode_success(text)
        assert send(client, "isOCRAvailable", arguments) == codec.encode_success(available)
    if available:
        return
    # Older than Windows 10: the arguments and the file are checked first.
    image = tmp_path / "image.png"
    image.write_bytes(png())
    assert send(client, "recognizeText") == FORMAT
    assert send(client, "recognizeText", {"imagePath": 1}) == PATH_TYPE
    assert recognize_file(client, wine_app.windows_path(tmp_path / "missing.png")) == FILE_READ
    assert recognize_file(client, wine_app.windows_path(image)) == UNSUPPORTED
    assert send(client, "recognizeTextFromBytes", {"imageBytes": [1]}) == BYTES_TYPE
    assert send(client, "recognizeTextFromBytes", {"imageBytes": png()}) == UNSUPPORTED
    assert send(client, "recognizeTextFromBytes", {"imageBytes": b""}) == UNSUPPORTED


def invalid_utf8_path_call():
    """A "recognizeText" call whose path string holds bytes that are not
    UTF-8 (a Dart string never does, but the wire can)."""
    message = codec.encode_method_call("recognizeText", {"imagePath": "Z:\\XX.png"})
    return message.replace(b"XX", b"\xff\xfe")


def test_the_argument_and_file_table(launch_app, tmp_path):
    empty = tmp_path / "empty.png"
    empty.write_bytes(b"")
    named = tmp_path / "фото 写真" / "снимок é.png"
    named.parent.mkdir()
    named.write_bytes(b"not an image")
    with windows_version(None):
        client = launch_app("tessary.exe").driver
    path = wine_app.windows_path

    table = [
        ("recognizeText", None, FORMAT),
        ("recognizeText", ["a.png"], FORMAT),
        ("recognizeText", "a.png", FORMAT),
        ("recognizeText", {}, NO_PATH),
        ("recognizeText", {"path": "a.png", "imageBytes": b"x"}, NO_PATH),
        ("recognizeText", {"imagePath": 7}, PATH_TYPE),
        ("recognizeText", {"imagePath": b"a.png"}, PATH_TYPE),
        ("recognizeText", {"imagePath": None}, PATH_TYPE),
        ("recognizeText", {"imagePath": path(tmp_path / "missing.png")}, FILE_READ),
        ("recognizeText", {"imagePath": path(tmp_path)}, FILE_READ),
        ("recognizeText", {"imagePath": ""}, FILE_READ),
        # A device is no image file, and reading one may never end.
        ("recognizeText", {"imagePath": "NUL"}, FILE_READ),
        ("recognizeText", {"imagePath": "CONIN$"}, FILE_READ),
        ("recognizeTextFromBytes", None, FORMAT),
        ("recognizeTextFromBytes", [b"x"], FORMAT),
        ("recognizeTextFromBytes", {}, NO_BYTES),
        ("recognizeTextFromBytes", {"imagePath": b"x"}, NO_BYTES),
        ("recognizeTextFromBytes", {"imageBytes": [1, 2, 3]}, BYTES_TYPE),
        ("recognizeTextFromBytes", {"imageBytes": codec.Int32List([1, 2])}, BYTES_TYPE),
        ("recognizeTextFromBytes", {"imageBytes": "bytes"}, BYTES_TYPE),
        # Past the checks: these reach the pipeline, where no decoder takes
        # them (or no runtime class is registered at all).
        ("recognizeText", {"imagePath": path(empty)}, UNKNOWN),
        ("recognizeText", {"imagePath": path(named)}, UNKNOWN),
        ("recognizeText", {"imagePath": path(named), "extra": [1, {"k": 2}]}, UNKNOWN),
        ("recognizeTextFromBytes", {"imageBytes": b"", "imagePath": 7, "x": None}, UNKNOWN),
    ]
    for method, arguments, reply in table:
        assert send(client, method, arguments) == reply, (method, arguments)
    assert client.send(CHANNEL, invalid_utf8_path_call()) == FILE_READ

    for name in ("RecognizeText", "recognizetext", "recognizeTex", "recognize", "r",
                 "recognizeTextFromByte", "getplatformversion", "isOcrAvailable", ""):
        assert send(client, name, {"imagePath": path(named)}) == NOT_IMPLEMENTED, name
    # Still serving after every error.
    assert send(client, "isOCRAvailable") == codec.encode_success(True)


@pytest.fixture
def stream_class_unregistered():
    """The in-memory stream class is not registered with the Windows Runtime
    of the prefix (as in a fresh Wine prefix); any registration is put back
    afterwards."""
    found = reg("query", STREAM_CLASS, "/v", "DllPath")
    line = [ln for ln in found.stdout.decode(errors="replace").splitlines() if "DllPath" in ln]
    reg("delete", STREAM_CLASS, "/f")
    yield
    if found.returncode == 0 and line:
        kind, value = line[0].split(None, 2)[1:]
        reg("add", STREAM_CLASS, "/v", "DllPath", "/t", kind, "/d", value, "/f").check_returncode()


def test_a_valid_image_meeting_a_runtime_class_not_registered_is_an_unknown_error(
        launch_app, tmp_path, stream_class_unregistered):
    # Recognition goes through the real activation path, which fails here.
    image = tmp_path / "white.png"
    image.write_bytes(png())
    with windows_version(None):
        client = launch_app("tessary.exe").driver
    for _ in range(2):
        assert recognize_file(client, wine_app.windows_path(image)) == UNKNOWN
        assert send(client, "recognizeTextFromBytes", {"imageBytes": png()}) == UNKNOWN
    assert send(client, "getPlatformVersion") == codec.encode_success("Windows 10+")
