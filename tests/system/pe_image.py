"""What a built PE image (x86-64 .exe or .dll) declares, read without running
it through pefile (Debian's python3-pefile), in the shapes the system tests
compare: its sections by name, its exports and imports by name, its
resources and version strings.

Raises ValueError on a file that is not a PE32+ image.
"""
import pathlib

import pefile

RT_VERSION = pefile.RESOURCE_TYPE["RT_VERSION"]

_DIRECTORIES = [pefile.DIRECTORY_ENTRY[name] for name in (
    "IMAGE_DIRECTORY_ENTRY_EXPORT", "IMAGE_DIRECTORY_ENTRY_IMPORT",
    "IMAGE_DIRECTORY_ENTRY_RESOURCE")]
_DEBUG_DIRECTORY = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DEBUG"]
_CODEVIEW = pefile.DEBUG_TYPE["IMAGE_DEBUG_TYPE_CODEVIEW"]


def _key(entry):
    """A resource directory entry's name (str) or number (int)."""
    return str(entry.name) if entry.name is not None else entry.id


class PeImage:
    def __init__(self, path):
        self._data = pathlib.Path(path).read_bytes()
        try:
            self._pe = pefile.PE(data=self._data, fast_load=True)
        except pefile.PEFormatError as error:
            raise ValueError(f"{path}: {error}") from None
        if self._pe.OPTIONAL_HEADER.Magic != pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS:
            raise ValueError(f"{path}: not a PE32+ image")
        self._parsed = False
        # Where the image asks to be loaded and how much address space it takes.
        self.image_base = self._pe.OPTIONAL_HEADER.ImageBase
        self.image_size = self._pe.OPTIONAL_HEADER.SizeOfImage
        self.section_names = []
        self._section_contents = {}
        for section in self._pe.sections:
            name = self._section_name(section)
            self.section_names.append(name)
            start = section.PointerToRawData
            self._section_contents.setdefault(
                name, self._data[start:start + min(section.Misc_VirtualSize,
                                                   section.SizeOfRawData)])

    def _section_name(self, section):
        # Names longer than eight bytes are "/offset" into the COFF string
        # table, which follows the symbol table (18 bytes a symbol).
        name = section.Name.rstrip(b"\0").decode("ascii")
        header = self._pe.FILE_HEADER
        if name.startswith("/") and header.PointerToSymbolTable:
            at = header.PointerToSymbolTable + 18 * header.NumberOfSymbols + int(name[1:])
            name = self._data[at:self._data.index(b"\0", at)].decode("ascii")
        return name

    def _directories(self):
        # Parsed on first use: a debug file has sections but no directories.
        if not self._parsed:
            self._pe.parse_data_directories(directories=_DIRECTORIES)
            self._parsed = True
        return self._pe

    def codeview_records(self):
        """The debug directory's CodeView records in the PDB 7.0 form, as
        (GUID as 16 bytes, age), read from where each entry says its data
        lies in the file: the form a minidump reader takes a module's debug
        identifier from. Records of any other form are left out."""
        self._pe.parse_data_directories(directories=[_DEBUG_DIRECTORY])
        records = []
        for entry in getattr(self._pe, "DIRECTORY_ENTRY_DEBUG", []):
            header = entry.struct
            if header.Type != _CODEVIEW or header.SizeOfData < 24:
                continue
            data = self._data[header.PointerToRawData:header.PointerToRawData + header.SizeOfData]
            if data[:4] == b"RSDS":
                records.append((data[4:20], int.from_bytes(data[20:24], "little")))
        return records

    def section(self, name):
        """The bytes a section holds in the file, or None without one."""
        return self._section_contents.get(name)

    def exports(self):
        """The exported names, in the order of the name table."""
        directory = getattr(self._directories(), "DIRECTORY_ENTRY_EXPORT", None)
        if directory is None:
            return []
        return [symbol.name.decode("ascii") for symbol in directory.symbols if symbol.name]

    def imports(self):
        """{library file name: [function names imported by name]}."""
        return {
            library.dll.decode("ascii"): [i.name.decode("ascii") for i in library.imports
                                          if i.name is not None]
            for library in getattr(self._directories(), "DIRECTORY_ENTRY_IMPORT", [])
        }

    def resources(self):
        """{(type, name, language): bytes}; type and name are a str for a
        named entry and an int for a numbered one."""
        result = {}
        root = getattr(self._directories(), "DIRECTORY_ENTRY_RESOURCE", None)
        for kind in root.entries if root is not None else []:
            for name in kind.directory.entries:
                for language in name.directory.entries:
                    data = language.data.struct
                    result[(_key(kind), _key(name), language.id)] = \
                        self._pe.get_data(data.OffsetToData, data.Size)
        return result

    def version_strings(self):
        """The StringFileInfo entries of the version resource, as {key: value}."""
        strings = {}
        for group in getattr(self._directories(), "FileInfo", []):
            for info in group:
                if getattr(info, "Key", b"") != b"StringFileInfo":
                    continue
                for table in info.StringTable:
                    for key, value in table.entries.items():
                        strings[key.decode("utf-8")] = value.decode("utf-8").rstrip("\0")
        return strings
