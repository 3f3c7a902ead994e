"""Every module of the build ships without DWARF inside: Wine's loader maps
all of an image's sections at every start, debug sections included. Each
image instead names a debug file beside it, through .gnu_debuglink, whose
CRC the debug-help library checks before it reads names and lines there.

Every image also carries a CodeView (RSDS) record in its debug directory,
the GUID and age by which minidump readers and symbol servers match a module
to its symbols; the split leaves the record in the image and copies the same
one into the debug file.

Read from the files, without running them; a module that was added without
the shared build settings, or a debug file left from an older link, fails
here."""
import struct
import subprocess
import zlib

import pe_image
import wine

SHIPPED = {"tessary.exe", "tessary_error_sdk_plugin.dll", "glimrascan_plugin.dll",
           "flutter_windows.dll", "winsparkle.dll", "app.so"}


IMAGE_SUFFIXES = (".exe", ".dll", ".so")


def built_images():
    """The images the build makes: Ninja's outputs in the folder, so an image
    left there by a target since removed is not held against the build; every
    image in the folder when it is not a Ninja build's."""
    build = wine.BUILD.parent
    if (build / "build.ninja").is_file():
        listed = subprocess.run(["ninja", "-C", str(build), "-t", "targets", "all"],
                                capture_output=True, text=True, check=True).stdout
        paths = [(build / line.split(":")[0]).resolve() for line in listed.splitlines()]
    else:
        paths = wine.BUILD.rglob("*")
    return sorted(path for path in paths if path.suffix.lower() in IMAGE_SUFFIXES
                  and path.is_relative_to(wine.BUILD) and path.is_file())


def debug_link(image):
    """(file name, CRC) of the image's .gnu_debuglink, or None."""
    link = image.section(".gnu_debuglink")
    if link is None:
        return None
    name = link[: link.index(b"\0")].decode("utf-8")
    # The name, NUL-padded to four bytes, then the CRC.
    (crc,) = struct.unpack_from("<I", link, (len(name) + 4) & ~3)
    return name, crc


def codeview_record(path):
    """The image's one CodeView record as (GUID bytes, age), or a fault text."""
    records = pe_image.PeImage(path).codeview_records()
    if len(records) != 1:
        return f"{path.name}: {len(records)} CodeView (RSDS) records in its debug directory"
    return records[0]


def faults_of(path):
    image = pe_image.PeImage(path)
    dwarf = [name for name in image.section_names if name.startswith((".debug_", ".zdebug_"))]
    if dwarf:
        return [f"{path.name}: DWARF inside ({', '.join(dwarf)})"]
    link = debug_link(image)
    if link is None:
        return [f"{path.name}: no .gnu_debuglink"]
    name, crc = link
    debug_file = path.with_name(name)
    if name != path.name + ".debug" or not debug_file.is_file():
        return [f"{path.name}: links to {name!r}, which is not beside it"]
    content = debug_file.read_bytes()
    faults = []
    if zlib.crc32(content) != crc:
        faults.append(f"{path.name}: {name} is not the debug file of this link (CRC)")
    sections = pe_image.PeImage(debug_file).section_names
    if not {".debug_info", ".debug_line"} <= set(sections):
        faults.append(f"{path.name}: {name} holds no names and lines ({sections})")
    return faults


def test_every_module_keeps_its_debug_information_in_a_linked_file_beside_it():
    images = built_images()
    assert SHIPPED <= {path.name.lower() for path in images}
    faults = [fault for path in images for fault in faults_of(path)]
    assert not faults, "\n".join(faults)


def test_every_module_has_a_codeview_record_that_its_debug_file_shares():
    faults = []
    owners = {}
    for path in built_images():
        record = codeview_record(path)
        if isinstance(record, str):
            faults.append(record)
            continue
        guid, age = record
        if guid == bytes(16) or age == 0:
            faults.append(f"{path.name}: a CodeView record without identity ({guid.hex()}, {age})")
        if guid in owners:
            faults.append(f"{path.name}: the same GUID as {owners[guid]}")
        owners[guid] = path.name
        debug_file = path.with_name(path.name + ".debug")
        if debug_file.is_file() and codeview_record(debug_file) != record:
            faults.append(f"{path.name}: {debug_file.name} does not carry the image's record")
    assert owners and not faults, "\n".join(faults)
