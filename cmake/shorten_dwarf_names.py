#!/usr/bin/python3
"""Shortens over-long DWARF names in a PE debug file, in place.

Wine's debug-help library builds each type's and function's scoped name in a
buffer of MAX_SYM_NAME (2000) bytes and copies a DIE's own DW_AT_name into it
without checking its length: a longer name is written before the buffer and
the process faults while it symbolises a stack. libstdc++'s std::variant
machinery has names of well over 2000 characters. Windows' own debug-help
library reads no DWARF, so this only matters under Wine, and only for those
library internals: our own names are far shorter.

Nothing in .debug_info moves. An inline name (DW_FORM_string) is cut by ending
it early; the rest of its bytes become a second string attribute of a vendor
code that readers skip. The DIE moves to a new abbreviation that lists that
attribute, appended in a copy of its unit's abbreviation table at the end of
.debug_abbrev. A name in .debug_str is cut where it lies. Then objcopy puts
the sections back; .gnu_debuglink's CRC is taken after this has run.

Usage: shorten_dwarf_names.py OBJCOPY DEBUG_FILE"""
import re
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

KEEP = 1024  # bytes of a name kept, "..." included; well under the buffer
CUT_FROM = KEEP + 16  # names this long are cut: room for the filler's bytes
MARK = b"..."
DW_AT_NAME = 0x03
DW_AT_FILLER = 0x3FF0  # in the vendor range; no reader knows it, all skip it
DW_FORM_STRING = 0x08
DW_FORM_STRP = 0x0E
DW_FORM_INDIRECT = 0x16
DW_FORM_IMPLICIT_CONST = 0x21

# Size in bytes of each fixed-size form, for 32-bit DWARF; "addr" and
# "ref_addr" depend on the unit and are filled in per unit.
FIXED = {0x05: 2, 0x06: 4, 0x07: 8, 0x0B: 1, 0x0C: 1, 0x0E: 4, 0x11: 1,
         0x12: 2, 0x13: 4, 0x14: 8, 0x17: 4, 0x19: 0, 0x1C: 4, 0x1D: 4, 0x1E: 16,
         0x1F: 4, 0x20: 8, 0x21: 0, 0x24: 8, 0x25: 1, 0x26: 2, 0x27: 3, 0x28: 4,
         0x29: 1, 0x2A: 2, 0x2B: 3, 0x2C: 4, 0x1F20: 4, 0x1F21: 4}
LEB = {0x0D, 0x0F, 0x15, 0x1A, 0x1B, 0x22, 0x23, 0x1F01, 0x1F02}


def uleb(data, pos):
    value = shift = 0
    while True:
        byte = data[pos]
        pos += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, pos


def encode_uleb(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        out.append(byte | (0x80 if value else 0))
        if not value:
            return bytes(out)


def section_headers(image):
    """(name, header offset) of each of a PE file's sections in order, long
    names read from the COFF string table."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE image")
    count, = struct.unpack_from("<H", image, pe + 6)
    symbols, nsymbols = struct.unpack_from("<II", image, pe + 12)
    optional, = struct.unpack_from("<H", image, pe + 20)
    strings = symbols + nsymbols * 18
    for index in range(count):
        header = pe + 24 + optional + index * 40
        name = image[header:header + 8].rstrip(b"\0")
        if name.startswith(b"/"):
            start = strings + int(name[1:])
            name = image[start:image.index(b"\0", start)]
        yield name.decode(), header


def pe_sections(image):
    """{name: (file offset, size)} of a PE file's sections."""
    sections = {}
    for name, header in section_headers(image):
        vsize, _, rsize, offset = struct.unpack_from("<IIII", image, header + 8)
        sections[name] = (offset, min(vsize, rsize) if vsize else rsize)
    return sections


def parse_abbrevs(abbrev, offset):
    """({code: (tag, children, [(attribute, form, implicit)])}, end offset) of
    the table at offset; end is where its closing 0 code lies."""
    table = {}
    pos = offset
    while True:
        start = pos
        code, pos = uleb(abbrev, pos)
        if code == 0:
            return table, start
        tag, pos = uleb(abbrev, pos)
        children = abbrev[pos]
        pos += 1
        attributes = []
        while True:
            attribute, pos = uleb(abbrev, pos)
            form, pos = uleb(abbrev, pos)
            if attribute == 0 and form == 0:
                break
            implicit = None
            if form == DW_FORM_IMPLICIT_CONST:
                implicit = abbrev[pos:uleb(abbrev, pos)[1]]
                pos += len(implicit)
            attributes.append((attribute, form, implicit))
        table[code] = (tag, children, attributes)


def skip_form(info, pos, form, sizes):
    size = sizes.get(form)
    if size is not None:
        return pos + size
    if form in LEB:
        return uleb(info, pos)[1]
    if form == DW_FORM_STRING:
        return info.index(b"\0", pos) + 1
    if form in (0x09, 0x18):  # block, exprloc
        length, pos = uleb(info, pos)
        return pos + length
    if form in (0x0A, 0x03, 0x04):  # block1, block2, block4
        width = {0x0A: 1, 0x03: 2, 0x04: 4}[form]
        return pos + width + int.from_bytes(info[pos:pos + width], "little")
    if form == DW_FORM_INDIRECT:
        form, pos = uleb(info, pos)
        return skip_form(info, pos, form, sizes)
    raise ValueError(f"unknown DWARF form {form:#x}")


def new_abbrev(entry, name_index):
    """The abbreviation body (after its code) of entry with the filler string
    right after its name."""
    tag, children, attributes = entry
    out = bytearray(encode_uleb(tag) + bytes([children]))
    for index, (attribute, form, implicit) in enumerate(attributes):
        out += encode_uleb(attribute) + encode_uleb(form) + (implicit or b"")
        if index == name_index:
            out += encode_uleb(DW_AT_FILLER) + encode_uleb(DW_FORM_STRING)
    return bytes(out + b"\0\0")


def shorten_unit(info, abbrev, tables, unit, strp_names):
    """Shortens the inline names of the unit at offset unit; returns the
    abbreviation table to append for it, or None if it needs none."""
    length, = struct.unpack_from("<I", info, unit)
    if length >= 0xFFFFFFF0:
        raise ValueError("64-bit DWARF is not handled")
    end = unit + 4 + length
    version, = struct.unpack_from("<H", info, unit + 4)
    if version >= 5:
        unit_type, address_size, abbrev_offset = struct.unpack_from("<BBI", info, unit + 6)
        pos = unit + 12 + {2: 12, 4: 8, 5: 8, 6: 12}.get(unit_type, 0)
        abbrev_field = unit + 8
    else:
        abbrev_offset, address_size = struct.unpack_from("<IB", info, unit + 6)
        pos = unit + 11
        abbrev_field = unit + 6
    if abbrev_offset not in tables:
        tables[abbrev_offset] = parse_abbrevs(abbrev, abbrev_offset)
    table, table_end = tables[abbrev_offset]
    sizes = dict(FIXED)
    sizes[0x01] = address_size
    sizes[0x10] = 4 if version >= 3 else address_size

    added = {}  # old code -> new code
    next_code = max(table, default=0) + 1
    while pos < end:
        die = pos
        code, pos = uleb(info, pos)
        if code == 0:
            continue
        entry = table[code]
        for index, (attribute, form, _) in enumerate(entry[2]):
            if attribute == DW_AT_NAME and form == DW_FORM_STRING:
                name_end = info.index(b"\0", pos)
                if name_end - pos >= CUT_FROM:
                    if code not in added:
                        added[code] = next_code
                        next_code += 1
                    rewrite_die(info, die, pos, name_end, code, added[code])
                pos = name_end + 1
                continue
            if attribute == DW_AT_NAME and form == DW_FORM_STRP:
                strp_names.append(struct.unpack_from("<I", info, pos)[0])
            pos = skip_form(info, pos, form, sizes)
    if not added:
        return None
    body = bytearray(abbrev[abbrev_offset:table_end])
    for code, replacement in added.items():
        name_index = next(i for i, (attribute, form, _) in enumerate(table[code][2])
                          if attribute == DW_AT_NAME and form == DW_FORM_STRING)
        body += encode_uleb(replacement) + new_abbrev(table[code], name_index)
    return abbrev_field, bytes(body + b"\0")


def rewrite_die(info, die, name, name_end, code, replacement):
    """Rewrites the bytes from die to the name's NUL, keeping their length:
    new code, the attributes before the name, the cut name, the filler."""
    code_length = len(encode_uleb(code))
    before = bytes(info[die + code_length:name])
    head = encode_uleb(replacement) + before + bytes(info[name:name + KEEP - len(MARK)]) + MARK
    filler_length = (name_end + 1 - die) - len(head) - 2
    filler = bytes(info[name_end - filler_length:name_end])
    info[die:name_end + 1] = head + b"\0" + filler + b"\0"


def shorten(objcopy, path):
    """Whether any name was cut."""
    image = Path(path).read_bytes()
    sections = pe_sections(image)
    if ".debug_info" not in sections:
        return False
    take = lambda name: bytearray(image[sections[name][0]:sum(sections[name])])
    info, abbrev = take(".debug_info"), take(".debug_abbrev")
    text = take(".debug_str") if ".debug_str" in sections else bytearray()
    # Most modules have no string that long anywhere: spare them the walk.
    long_run = re.compile(rb"[^\0]{%d}" % CUT_FROM)
    if not long_run.search(info) and not long_run.search(text):
        return False
    tables, strp_names, appended = {}, [], bytearray()
    unit = 0
    while unit < len(info):
        result = shorten_unit(info, abbrev, tables, unit, strp_names)
        if result:
            field, table = result
            struct.pack_into("<I", info, field, len(abbrev) + len(appended))
            appended += table
        unit += 4 + struct.unpack_from("<I", info, unit)[0]
    # A name GCC put in .debug_str (one used more than once) ends early where
    # it lies; its tail stays behind, unread.
    cut_strings = False
    for offset in strp_names:
        if text.index(b"\0", offset) - offset >= CUT_FROM:
            text[offset + KEEP - len(MARK):offset + KEEP + 1] = MARK + b"\0"
            cut_strings = True
    if not appended and not cut_strings:
        return False
    with tempfile.TemporaryDirectory() as folder:
        updates = []
        changed = [(".debug_info", info), (".debug_abbrev", abbrev + appended)]
        if cut_strings:
            changed.append((".debug_str", text))
        for name, data in changed:
            file = Path(folder) / name.lstrip(".")
            file.write_bytes(data)
            updates += ["--update-section", f"{name}={file}"]
        subprocess.run([objcopy, *updates, path], check=True)
    set_section_size(path, ".debug_abbrev", len(abbrev) + len(appended))
    return True


def set_section_size(path, section, size):
    """objcopy grows a PE section's raw data but keeps its VirtualSize, which
    is the size readers take: set it, and move the sections after it up so no
    two overlap in the image's address space."""
    image = bytearray(Path(path).read_bytes())
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    alignment, = struct.unpack_from("<I", image, pe + 24 + 32)
    align = lambda value: (value + alignment - 1) // alignment * alignment
    end = 0
    for name, header in list(section_headers(image)):
        vsize, address = struct.unpack_from("<II", image, header + 8)
        if name == section:
            vsize = size
        address = max(address, end)
        struct.pack_into("<II", image, header + 8, vsize, address)
        end = align(address + max(vsize, 1))
    struct.pack_into("<I", image, pe + 24 + 56, end)
    Path(path).write_bytes(image)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    shorten(sys.argv[1], sys.argv[2])
