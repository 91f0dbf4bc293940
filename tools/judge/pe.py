"""The reader of Windows programs: what Windows reads of a PE file, with python3-pefile.

  tools/libexec/pe-facts EXE

prints the facts a line each: machine NUMBER (the PE Machine), subsystem NUMBER, section
NAME for each section (a long name resolved through the string table), flag NAME for each
of its DllCharacteristics that is set, dll NAME for each DLL that it imports, delayed NAME
for each that it loads only when first called (its delay-import directory), and, where it
has a version resource, fixed V (its fixed file version) and text V (its FileVersion
text). Exits 1, with one line, where EXE is no Windows program.
"""

import sys

import pefile

USAGE = "usage: tools/libexec/pe-facts EXE"


class NotPe(Exception):
    """A file that is no Windows program."""


class Facts:  # pylint: disable=too-few-public-methods,too-many-instance-attributes  # a PE file's facts
    """What Windows reads of the program at PATH: machine, subsystem, sections, flags (the
    DllCharacteristics set, without their prefix), dlls, delayed (the DLLs that it
    delay-loads), fixed_version and text_versions
    (of its version resource; None and [] where it has none)."""

    def __init__(self, path):
        try:
            pe = pefile.PE(str(path), fast_load=True)
            pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY[name] for name in (
                "IMAGE_DIRECTORY_ENTRY_IMPORT", "IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT",
                "IMAGE_DIRECTORY_ENTRY_RESOURCE")])
        except (pefile.PEFormatError, OSError) as error:
            raise NotPe(f"{path}: {error}") from error
        self.machine = pe.FILE_HEADER.Machine
        self.subsystem = pe.OPTIONAL_HEADER.Subsystem
        # A name longer than eight bytes is /OFFSET, into the string table after the symbols.
        strings = pe.FILE_HEADER.PointerToSymbolTable + 18 * pe.FILE_HEADER.NumberOfSymbols
        data = pe.__data__
        self.sections = []
        for section in pe.sections:
            name = section.Name.rstrip(b"\0")
            if name.startswith(b"/") and name[1:].isdigit():
                start = strings + int(name[1:])
                name = data[start:data.find(b"\0", start)]
            self.sections.append(name.decode(errors="replace"))
        self.flags = [flag[len("IMAGE_DLLCHARACTERISTICS_"):] for flag, value in pefile.dll_characteristics
                      if pe.OPTIONAL_HEADER.DllCharacteristics & value]
        self.dlls = [entry.dll.decode(errors="replace") for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]
        self.delayed = [entry.dll.decode(errors="replace") for entry in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])]
        self.fixed_version = None
        self.text_versions = []
        if hasattr(pe, "VS_FIXEDFILEINFO"):
            fixed = pe.VS_FIXEDFILEINFO[0]
            self.fixed_version = (f"{fixed.FileVersionMS >> 16}.{fixed.FileVersionMS & 0xFFFF}."
                                  f"{fixed.FileVersionLS >> 16}.{fixed.FileVersionLS & 0xFFFF}")
            for info in getattr(pe, "FileInfo", [[]])[0]:
                if info.Key == b"StringFileInfo":
                    for table in info.StringTable:
                        if b"FileVersion" in table.entries:
                            self.text_versions.append(table.entries[b"FileVersion"].decode(errors="replace"))

    def lines(self):
        """The facts, a line each, as tools/libexec/pe-facts prints them."""
        yield f"machine {self.machine}"
        yield f"subsystem {self.subsystem}"
        yield from (f"section {name}" for name in self.sections)
        yield from (f"flag {flag}" for flag in self.flags)
        yield from (f"dll {dll}" for dll in self.dlls)
        yield from (f"delayed {dll}" for dll in self.delayed)
        if self.fixed_version is not None:
            yield f"fixed {self.fixed_version}"
        yield from (f"text {text}" for text in self.text_versions)


def main(argv):
    """Prints the facts of the one program named, or the usage."""
    if argv == ["--help"]:
        print(USAGE)
        return 0
    if len(argv) != 1 or argv[0].startswith("-"):
        print(USAGE + (f": unknown option {argv[0]}" if argv and argv[0].startswith("-") else ""),
              file=sys.stderr)
        return 2
    try:
        print("\n".join(Facts(argv[0]).lines()))
    except NotPe as error:
        print(error, file=sys.stderr)
        return 1
    return 0
