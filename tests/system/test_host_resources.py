"""The host executable's own resources and exports, read from the built
tessary.exe without running it. (The version block and the update key are
checked with the update resources.)"""
import struct
import xml.etree.ElementTree as ElementTree

import pytest

import pe_image
import wine

RT_ICON, RT_GROUP_ICON, RT_MANIFEST = 3, 14, 24
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
WINDOWS_SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
# The published compatibility ids.
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # Windows 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # Windows 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # Windows 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # Windows 10
}


@pytest.fixture(scope="module")
def image():
    return pe_image.PeImage(wine.BUILD / "tessary.exe")


@pytest.fixture(scope="module")
def manifest(image):
    manifests = [v for k, v in image.resources().items() if k[0] == RT_MANIFEST]
    assert len(manifests) == 1
    return ElementTree.fromstring(manifests[0])


def test_the_manifest_runs_unelevated_without_ui_access(manifest):
    levels = manifest.findall(f".//{ASM_V3}requestedExecutionLevel")
    assert [(e.get("level"), e.get("uiAccess")) for e in levels] == [("asInvoker", "false")]


def test_the_manifest_is_per_monitor_v2_dpi_aware(manifest):
    awareness = manifest.findall(f".//{WINDOWS_SETTINGS_2016}dpiAwareness")
    assert [e.text.strip() for e in awareness] == ["PerMonitorV2"]


def test_the_manifest_declares_windows_7_to_10(manifest):
    ids = [e.get("Id") for e in manifest.findall(f".//{COMPATIBILITY}supportedOS")]
    assert sorted(ids) == sorted(SUPPORTED_OS)


def test_icon_101_is_a_group_of_icons_the_image_holds(image):
    resources = image.resources()
    groups = {k[1]: v for k, v in resources.items() if k[0] == RT_GROUP_ICON}
    assert list(groups) == [101]
    reserved, kind, count = struct.unpack_from("<HHH", groups[101])
    assert (reserved, kind) == (0, 1) and count >= 1
    icons = {k[1] for k in resources if k[0] == RT_ICON}
    for i in range(count):
        width, _, _, _, _, bits, _, icon_id = struct.unpack_from("<BBBBHHIH", groups[101],
                                                                6 + 14 * i)
        assert icon_id in icons
        assert bits == 32


def test_the_frame_kit_table_is_exported(image):
    assert "bitsdojo_window_api" in image.exports()
