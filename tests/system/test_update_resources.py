"""What WinSparkle reads from the executable rather than from the host's
calls: the update-signature key (resource DSAPEM/DSAPUB) and the version
block. Read back from the built tessary.exe without running it."""
import pathlib
import subprocess

import pytest

import pe_image
import wine

SOURCE = pathlib.Path(__file__).resolve().parents[2]
KEY_DIR = SOURCE / "runner" / "resources" / "update_key"
CHECK_SCRIPT = KEY_DIR / "check_update_key.cmake"
ENGLISH_US = 1033


def built_key_file():
    """The key file the build embedded: TESSARY_UPDATE_PUBLIC_KEY of its cache."""
    cache = wine.BUILD.parent / "CMakeCache.txt"
    for line in cache.read_text().splitlines():
        if line.startswith("TESSARY_UPDATE_PUBLIC_KEY:"):
            return pathlib.Path(line.split("=", 1)[1])
    raise AssertionError(f"TESSARY_UPDATE_PUBLIC_KEY is not in {cache}")


@pytest.fixture(scope="module")
def resources():
    return pe_image.PeImage(wine.BUILD / "tessary.exe").resources()


def test_the_update_key_resource_is_the_key_file_byte_for_byte(resources):
    keys = {k: v for k, v in resources.items() if k[0] == "DSAPEM"}
    assert list(keys) == [("DSAPEM", "DSAPUB", ENGLISH_US)]
    assert keys[("DSAPEM", "DSAPUB", ENGLISH_US)] == built_key_file().read_bytes()


def test_the_version_block_names_the_product_and_its_version(resources):
    blocks = [v for k, v in resources.items() if k[0] == pe_image.RT_VERSION]
    assert len(blocks) == 1
    strings = pe_image.PeImage(wine.BUILD / "tessary.exe").version_strings()
    expected = {
        "FileVersion": "1.7.5+186",
        "ProductVersion": "1.7.5+186",
        "FileDescription": "Tessary",
        "InternalName": "Tessary",
        "ProductName": "Tessary",
        "OriginalFilename": "tessary.exe",
    }
    assert {k: strings.get(k) for k in expected} == expected


def test_the_shipped_key_is_a_dsa_public_key_only():
    pem = KEY_DIR / "dsa_pub.pem"
    described = subprocess.run(
        ["openssl", "pkey", "-pubin", "-in", str(pem), "-noout", "-text"],
        capture_output=True, text=True, check=True,
    ).stdout
    assert described.startswith("Public-Key: ")
    assert "\nP:" in described and "\nQ:" in described and "\nG:" in described
    assert not list(KEY_DIR.glob("*priv*"))
    for path in KEY_DIR.iterdir():
        assert b"PRIVATE KEY" not in path.read_bytes(), path


def test_the_shipped_key_has_the_deployment_key_size():
    # A DSA key with a 4096-bit prime: 2266 ASCII characters in 36 lines.
    key = (KEY_DIR / "dsa_pub.pem").read_bytes()
    assert (len(key), key.count(b"\r\n"), key.isascii()) == (2266, 36, True)


def check(key_bytes, tmp_path):
    path = tmp_path / "key.pem"
    path.write_bytes(key_bytes)
    return subprocess.run(
        ["cmake", f"-DKEY_FILE={path}", "-P", str(CHECK_SCRIPT)],
        capture_output=True, text=True,
    )


def pem(lines, end=b"\r\n"):
    return b"".join(line + end for line in lines)


BEGIN = b"-----BEGIN PUBLIC KEY-----"
END = b"-----END PUBLIC KEY-----"
FULL = b"A" * 64


@pytest.mark.parametrize(
    "key, reason",
    [
        (pem([BEGIN, FULL, b"AAAA", END]), None),
        (pem([BEGIN, FULL, b"AAA=", END]), None),
        (pem([BEGIN, FULL, FULL, END]), None),
        (pem([BEGIN, FULL, b"AAAA", END], end=b"\n"), "not ended by CR LF"),
        (pem([BEGIN, FULL, b"AAAA", END]).replace(b"AAAA\r\n", b"AAAA\n"), "not ended by CR LF"),
        (pem([BEGIN, FULL, b"AAAA", END]).replace(b"AAAA\r\n", b"AAAA\r"), "not ended by CR LF"),
        (pem([BEGIN, FULL, b"AAAA", END])[:-2], "not ended by CR LF"),
        (pem([BEGIN, FULL, b"AAAA", END]) + b"\0", "NUL"),
        (pem([BEGIN, FULL[:-4], b"AAAA", END]), "line 2 is not 64"),
        (pem([BEGIN, FULL + b"AAAA", b"AAAA", END]), "line 2 is not 64"),
        (pem([BEGIN, FULL, b"A" * 68, END]), "line 3 is not 1 to 64"),
        (pem([BEGIN, FULL, b"AA", END]), "whole group of four"),
        (pem([BEGIN, FULL.replace(b"A", b"*", 1), b"AAAA", END]), "neither Base64"),
        (pem([BEGIN, FULL, b"AAAA", b"-----END PRIVATE KEY-----"]), "end marker"),
        (pem([b"-----BEGIN PRIVATE KEY-----", FULL, b"AAAA", b"-----END PRIVATE KEY-----"]),
         "only the public key"),
        (pem([b"-----BEGIN DSA PRIVATE KEY-----", FULL, b"AAAA",
              b"-----END DSA PRIVATE KEY-----"]), "only the public key"),
        (pem([b"PUBLIC KEY", FULL, b"AAAA", END]), "begin marker"),
        (pem([BEGIN, END]), "fewer than three lines"),
        (b"", "not ended by CR LF"),
    ],
)
def test_the_build_takes_only_a_key_in_the_embedded_form(key, reason, tmp_path):
    result = check(key, tmp_path)
    if reason is None:
        assert result.returncode == 0, result.stderr
    else:
        assert result.returncode != 0
        assert reason in " ".join(result.stderr.split())


def test_configuring_with_a_key_file_in_another_form_fails(tmp_path):
    key = tmp_path / "lf.pem"
    key.write_bytes((KEY_DIR / "dsa_pub.pem").read_bytes().replace(b"\r\n", b"\n"))
    result = subprocess.run(
        ["cmake", "-S", str(SOURCE), "--preset", "mingw", "-B", str(tmp_path / "build"),
         "-DTESSARY_BUILD_TESTS=OFF", f"-DTESSARY_UPDATE_PUBLIC_KEY={key}"],
        capture_output=True, text=True,
    )
    assert result.returncode != 0
    assert "TESSARY_UPDATE_PUBLIC_KEY" in result.stderr
    assert "not ended by CR LF" in " ".join(result.stderr.split())
