"""The build's step that cuts DWARF names too long for Wine's debug-help
library, on a small module of its own: a type whose name runs to thousands
of characters beside short names that must come through untouched, read
back with objdump, which checks the whole layout of .debug_info as it goes."""
import importlib.util
import pathlib
import re
import shutil
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
TOOL = ROOT / "cmake" / "shorten_dwarf_names.py"
PREFIX = "x86_64-w64-mingw32-"

# Pack<0, 1, ..., 699>: a type name of about 4000 characters, its function a
# name of the same length, and a short struct and function beside them that
# share the unit's abbreviations. Two members share a long name, which GCC
# then puts in .debug_str; the others stay inline.
SOURCE = """
#define LONG_ARGUMENTS %s
template <int... N> struct Pack { int size = sizeof...(N); };
template <int... N> int Count(Pack<N...> pack) { return pack.size; }
struct First { template <int... N> static int Get(Pack<N...>) { return 1; } };
struct Second { template <int... N> static int Get(Pack<N...>) { return 2; } };
struct Short { int field; };
extern "C" __declspec(dllexport) int ShortFunction(Short s) {
  const Pack<LONG_ARGUMENTS> pack;
  return Count(pack) + First::Get(pack) + Second::Get(pack) + s.field;
}
""" % ", ".join(str(n) for n in range(700))

DIE = re.compile(r"^ <(\d+)><([0-9a-f]+)>: Abbrev Number: (\d+)(?: \((\w+)\))?", re.M)
NAME = re.compile(r"^    <[0-9a-f]+>\s+DW_AT_name\s+:(?: \(indirect string, offset: 0x[0-9a-f]+\):)? (.*)$",
                  re.M)


SECTION = re.compile(r"^\s*\d+ (\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)", re.M)


def load_tool():
    spec = importlib.util.spec_from_file_location("shorten_dwarf_names", TOOL)
    tool = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(tool)
    return tool


def dwarf(debug_file):
    """(DIEs as (depth, offset, tag), names) of the file, failing on any
    complaint objdump makes about its layout."""
    listed = subprocess.run([PREFIX + "objdump", "--dwarf=info", str(debug_file)],
                            capture_output=True, text=True, check=True)
    assert listed.stderr == "", listed.stderr
    dies = [(depth, offset, tag) for depth, offset, _, tag in DIE.findall(listed.stdout)]
    return dies, NAME.findall(listed.stdout)


def forms_of_long_names(debug_file):
    """The forms that names of 2000 characters or more are written in."""
    abbrevs = subprocess.run([PREFIX + "objdump", "--dwarf=info", str(debug_file)],
                             capture_output=True, text=True, check=True).stdout
    return {"DW_FORM_strp" if "indirect string" in line else "DW_FORM_string"
            for line in abbrevs.splitlines() if "DW_AT_name" in line and len(line) > 2000}


@pytest.fixture(scope="module")
def debug_files(tmp_path_factory):
    if not shutil.which(PREFIX + "g++-posix"):
        pytest.skip("mingw-w64 compiler not installed")
    folder = tmp_path_factory.mktemp("dwarf")
    (folder / "module.cpp").write_text(SOURCE)
    subprocess.run([PREFIX + "g++-posix", "-g", "-O0", "-shared", "-o", "module.dll",
                    "module.cpp"], cwd=folder, check=True)
    subprocess.run([PREFIX + "objcopy", "--only-keep-debug", "module.dll", "before.debug"],
                   cwd=folder, check=True)
    shutil.copy(folder / "before.debug", folder / "after.debug")
    cut = load_tool().shorten(PREFIX + "objcopy", str(folder / "after.debug"))
    return folder / "before.debug", folder / "after.debug", cut


def test_long_names_are_cut_and_everything_else_keeps_its_place(debug_files):
    before, after, cut = debug_files
    tool = load_tool()
    dies_before, names_before = dwarf(before)
    dies_after, names_after = dwarf(after)
    assert cut
    # Every DIE where it was, with its tag: no reference into .debug_info moved.
    assert dies_after == dies_before
    assert len(names_after) == len(names_before)
    long_names = [n for n in names_before if len(n) >= 2000]
    assert any(n.startswith("Pack<0, 1, 2") for n in long_names)
    assert any(n.startswith("Count<0, 1, 2") for n in long_names)
    for old, new in zip(names_before, names_after):
        if len(old) >= 2000:
            assert new == old[:tool.KEEP - 3] + "...", new
        else:
            assert new == old
    assert "Short" in names_after and "ShortFunction" in names_after
    assert forms_of_long_names(before) == {"DW_FORM_string", "DW_FORM_strp"}
    # The grown abbreviations section overlaps no section after it.
    headers = subprocess.run([PREFIX + "objdump", "-h", str(after)], capture_output=True,
                             text=True, check=True).stdout
    spans = sorted((int(vma, 16), int(size, 16)) for _, size, vma in SECTION.findall(headers))
    assert len(spans) > 10
    assert all(start + size <= next_start
               for (start, size), (next_start, _) in zip(spans, spans[1:])), spans


def test_a_file_without_over_long_names_is_left_as_it_is(debug_files, tmp_path):
    _, after, _ = debug_files
    again = tmp_path / "again.debug"
    shutil.copy(after, again)
    assert not load_tool().shorten(PREFIX + "objcopy", str(again))
    assert again.read_bytes() == after.read_bytes()
