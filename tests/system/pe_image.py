"""Reading what a built PE image (x86-64 .exe or .dll) declares, without
running it: its sections by name, its resources, its exports and its
imports by name.

Only the parts the system tests need; raises ValueError on a file it cannot
read as a PE32+ image.
"""
import struct

_RESOURCE_SUBDIRECTORY = 0x80000000
_RESOURCE_NAMED = 0x80000000


class PeImage:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        if self.data[:2] != b"MZ":
            raise ValueError(f"{path}: no DOS header")
        (pe_offset,) = struct.unpack_from("<I", self.data, 0x3C)
        if self.data[pe_offset : pe_offset + 4] != b"PE\0\0":
            raise ValueError(f"{path}: no PE signature")
        coff = pe_offset + 4
        sections, optional_size = struct.unpack_from("<2xH12xH", self.data, coff)
        symbols_offset, symbol_count = struct.unpack_from("<8xII", self.data, coff)
        # Names longer than eight bytes live in the COFF string table, which
        # follows the symbol table (18 bytes a symbol).
        strings = symbols_offset + 18 * symbol_count if symbols_offset else None
        optional = coff + 20
        (magic,) = struct.unpack_from("<H", self.data, optional)
        if magic != 0x20B:
            raise ValueError(f"{path}: not a PE32+ image")
        # Where the image asks to be loaded and how much address space it takes.
        (self.image_base,) = struct.unpack_from("<Q", self.data, optional + 24)
        (self.image_size,) = struct.unpack_from("<I", self.data, optional + 56)
        (directory_count,) = struct.unpack_from("<I", self.data, optional + 108)
        self.directories = [
            struct.unpack_from("<II", self.data, optional + 112 + 8 * i)
            for i in range(directory_count)
        ]
        table = optional + optional_size
        self.sections = []
        self.section_names = []
        self._section_contents = {}
        for i in range(sections):
            virtual_size, rva, raw_size, raw_offset = struct.unpack_from(
                "<IIII", self.data, table + 40 * i + 8
            )
            self.sections.append((rva, max(virtual_size, raw_size), raw_offset))
            name = self.data[table + 40 * i : table + 40 * i + 8].rstrip(b"\0").decode("ascii")
            if name.startswith("/") and strings is not None:
                at = strings + int(name[1:])
                name = self.data[at : self.data.index(b"\0", at)].decode("ascii")
            self.section_names.append(name)
            self._section_contents.setdefault(
                name, self.data[raw_offset : raw_offset + min(virtual_size, raw_size)])

    def section(self, name):
        """The bytes a section holds in the file, or None without one."""
        return self._section_contents.get(name)

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"RVA {rva:#x} lies in no section")

    def _directory(self, index):
        if index >= len(self.directories):
            return None
        rva, size = self.directories[index]
        return (rva, size) if rva else None

    def _c_string(self, rva):
        start = self.offset(rva)
        return self.data[start : self.data.index(b"\0", start)].decode("ascii")

    # --- exports and imports ------------------------------------------------

    def exports(self):
        """The exported names, in the order of the name table."""
        directory = self._directory(0)
        if directory is None:
            return []
        base = self.offset(directory[0])
        name_count, names_rva = struct.unpack_from("<I4xI", self.data, base + 24)
        names = self.offset(names_rva)
        return [
            self._c_string(struct.unpack_from("<I", self.data, names + 4 * i)[0])
            for i in range(name_count)
        ]

    def imports(self):
        """{library file name: [function names imported by name]}."""
        directory = self._directory(1)
        result = {}
        if directory is None:
            return result
        descriptor = self.offset(directory[0])
        while True:
            lookup_rva, _, _, name_rva, thunk_rva = struct.unpack_from(
                "<IIIII", self.data, descriptor
            )
            if name_rva == 0:
                return result
            functions = []
            entry = self.offset(lookup_rva or thunk_rva)
            while True:
                (value,) = struct.unpack_from("<Q", self.data, entry)
                if value == 0:
                    break
                if not value & (1 << 63):  # by name, not by ordinal
                    functions.append(self._c_string((value & 0x7FFFFFFF) + 2))
                entry += 8
            result[self._c_string(name_rva)] = functions
            descriptor += 20

    # --- resources ------------------------------------------------------------

    def resources(self):
        """{(type, name, language): bytes}; type and name are a str for a
        named entry and an int for a numbered one."""
        directory = self._directory(2)
        result = {}
        if directory is None:
            return result
        root = self.offset(directory[0])

        def entries(table):
            named, numbered = struct.unpack_from("<12xHH", self.data, root + table)
            for i in range(named + numbered):
                key, target = struct.unpack_from("<II", self.data, root + table + 16 + 8 * i)
                if key & _RESOURCE_NAMED:
                    at = root + (key & ~_RESOURCE_NAMED)
                    (length,) = struct.unpack_from("<H", self.data, at)
                    key = self.data[at + 2 : at + 2 + 2 * length].decode("utf-16-le")
                yield key, target

        for kind, kind_target in entries(0):
            for name, name_target in entries(kind_target & ~_RESOURCE_SUBDIRECTORY):
                for language, leaf in entries(name_target & ~_RESOURCE_SUBDIRECTORY):
                    data_rva, size = struct.unpack_from("<II", self.data, root + leaf)
                    start = self.offset(data_rva)
                    result[(kind, name, language)] = self.data[start : start + size]
        return result


RT_VERSION = 16


def version_strings(block):
    """The StringFileInfo entries of a version resource, as {key: value}."""
    strings = {}

    def node(at):
        length, value_length, kind = struct.unpack_from("<HHH", block, at)
        end = at + length
        key_start = at + 6
        key_end = key_start
        while block[key_end : key_end + 2] != b"\0\0":
            key_end += 2
        key = block[key_start:key_end].decode("utf-16-le")
        cursor = (key_end + 2 + 3) & ~3
        value = b""
        if value_length:
            size = value_length * 2 if kind == 1 else value_length
            value = block[cursor : cursor + size]
            cursor = (cursor + size + 3) & ~3
        children = []
        while cursor < end:
            child, cursor = node(cursor)
            children.append(child)
        return (key, kind, value, children), (end + 3) & ~3

    root, _ = node(0)
    for section in root[3]:
        if section[0] != "StringFileInfo":
            continue
        for table in section[3]:
            for key, kind, value, _ in table[3]:
                text = value.decode("utf-16-le") if kind == 1 else value.decode("latin-1")
                strings[key] = text.rstrip("\0")
    return strings
