"""The reader of ELF programs: what the checks judge of a Linux program, read from its
headers (32 or 64 bits, either byte order), as readelf shows them."""

import struct

from judge.refusal import refuse, register

PT_DYNAMIC, PT_INTERP = 2, 3
PT_GNU_STACK, PT_GNU_RELRO = 0x6474E551, 0x6474E552
DT_NULL, DT_NEEDED, DT_FLAGS, DT_FLAGS_1 = 0, 1, 30, 0x6FFFFFFB
DF_BIND_NOW, DF_1_NOW = 0x8, 0x1
ET_DYN = 3
PF_X, PF_W, PF_R = 1, 2, 4


class Elf:  # pylint: disable=too-many-instance-attributes  # an ELF file's facts
    """An ELF file's facts: type, machine, segments ({type: flags}, the last of each type),
    needed (the DT_NEEDED entries' count), flags and flags_1 (DT_FLAGS and DT_FLAGS_1),
    sections (the names)."""

    def __init__(self, data):
        if data[:4] != b"\x7fELF" or data[4] not in (1, 2) or data[5] not in (1, 2):
            raise ValueError("not ELF")
        wide = data[4] == 2
        order = "<" if data[5] == 1 else ">"
        self.data, self.order, self.wide = data, order, wide
        self.type, self.machine = self.unpack("HH", 16)
        if wide:
            phoff, shoff = self.unpack("QQ", 32)
            phentsize, phnum, shentsize, shnum, shstrndx = self.unpack("HHHHH", 54)
        else:
            phoff, shoff = self.unpack("II", 28)
            phentsize, phnum, shentsize, shnum, shstrndx = self.unpack("HHHHH", 42)
        self.segments = {}
        self.needed = 0
        self.flags = self.flags_1 = 0
        for k in range(phnum):
            at = phoff + k * phentsize
            if wide:
                kind, flags, offset, _, _, size = self.unpack("IIQQQQ", at)
            else:
                kind, offset, _, _, size, _, flags = self.unpack("IIIIIII", at)
            self.segments[kind] = flags
            if kind == PT_DYNAMIC:
                self.read_dynamic(offset, size)
        self.sections = []
        if shnum:
            names = self.section(shoff + shstrndx * shentsize)[0]
            for k in range(shnum):
                start = names + self.section(shoff + k * shentsize)[1]
                end = data.find(b"\0", start)
                if end < 0:
                    raise ValueError("a section's name runs past the end")
                self.sections.append(data[start:end].decode(errors="replace"))

    def unpack(self, form, at):
        """The fields of the struct FORM at the offset AT, in the file's byte order."""
        try:
            return struct.unpack_from(self.order + form, self.data, at)
        except struct.error as error:
            raise ValueError(f"cut short: {error}") from error

    def section(self, at):
        """The offset of the section whose header is at AT, and its name's offset."""
        if self.wide:
            name, _, _, _, offset = self.unpack("IIQQQ", at)
        else:
            name, _, _, _, offset = self.unpack("IIIII", at)
        return offset, name

    def read_dynamic(self, offset, size):
        """The entries of the dynamic section at OFFSET, of SIZE bytes, up to DT_NULL."""
        form, step = ("qQ", 16) if self.wide else ("iI", 8)
        for at in range(offset, offset + size - step + 1, step):
            tag, value = self.unpack(form, at)
            if tag == DT_NULL:
                break
            if tag == DT_NEEDED:
                self.needed += 1
            elif tag == DT_FLAGS:
                self.flags |= value
            elif tag == DT_FLAGS_1:
                self.flags_1 |= value

    def has(self, protection):
        """Whether the program has PROTECTION, a word of a record's Program field."""
        stack = self.segments.get(PT_GNU_STACK)
        return {
            "static": PT_INTERP not in self.segments and not self.needed,
            "pie": self.type == ET_DYN,
            "relro": PT_GNU_RELRO in self.segments,
            "bind-now": bool(self.flags & DF_BIND_NOW or self.flags_1 & DF_1_NOW),
            "stripped": not any(".symtab" in name or ".debug" in name for name in self.sections),
            # Without a GNU_STACK header the kernel makes the stack executable on some
            # machines.
            "no-exec-stack": stack is not None and stack & (PF_R | PF_W | PF_X) == PF_R | PF_W,
        }[protection]


def read(path):
    """The ELF file at PATH; ValueError where it is none, or is cut short."""
    with open(path, "rb") as file:
        return Elf(file.read())


register({
    "program-not-elf": "a Linux program is ELF",
    "program-other-machine": "a program for another machine does not run on the user's",
    "lacks-static": "a static program must run where there is no loader or library",
    "lacks-pie": "its place in memory is random only if it is position-independent",
    "lacks-relro": "RELRO keeps its tables from being overwritten",
    "lacks-bind-now": "BIND_NOW makes them read-only from the start",
    "lacks-stripped": "symbols and debugging information only weigh",
    "lacks-no-exec-stack": "a stack whose data can run as code is a hole",
})

LACKS = {"static": "is not static", "pie": "is not position-independent", "relro": "has no RELRO",
         "bind-now": "has no BIND_NOW", "stripped": "is not stripped", "no-exec-stack": "has an executable stack"}


def check(release, name, path, what, machine):
    """Refuses the download NAME unless the ELF program at PATH, called WHAT in the
    reason, is for MACHINE with each protection of NAME's Program field."""
    traits = release.table.field(name, "program").split()
    try:
        program = read(path)
    except (OSError, ValueError):
        refuse("program-not-elf", name, f"{what} is not ELF")
    if str(program.machine) != traits[1]:
        refuse("program-other-machine", name, f"{what} is not an ELF program for {machine}")
    for protection in traits[2:]:
        if not program.has(protection):
            refuse(f"lacks-{protection}", name, f"{what} {LACKS[protection]}")
