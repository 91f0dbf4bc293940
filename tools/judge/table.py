"""The readers of the release's data, one a format: the table of downloads
(tools/data/downloads.txt), what each kind of download holds (tools/data/contents.txt) and the
exercise's answers (tests/known_counts.txt). The shell reads the table through
tools/lib/facts.sh, with the same rules: a record a download, each field a line `Field: value`,
lines of # and blank lines passed over, VERSION in a name standing for the version; and
CMake's tests through tests/downloads_read.cmake. The shell's is its own, since what reads
it there runs where Python may not be: `.ci/run --needs`, which tells a fresh machine what
to install, python3 among it, and the release's root, which has no Python.
"""

import subprocess
from pathlib import Path

TOP = Path(__file__).resolve().parent.parent.parent


class Table:
    """The downloads of the release of VERSION: names (every name, in the table's order),
    fields (name -> {field in lower case: value}), root_archs (the Debian architectures of
    the release's root, its own first), manifest and dates (the names of those files)."""

    def __init__(self, version, path=TOP / "tools" / "data" / "downloads.txt"):
        self.version = version
        self.names = []
        self.fields = {}
        self.root_archs = []
        self.manifest = f"stairgen-{version}.manifest"
        self.dates = f"stairgen-{version}.dates"
        name = None
        for line in path.read_text(encoding="utf-8").splitlines():
            if not line or line.startswith("#"):
                continue
            field, _, value = line.partition(": ")
            field = field.split(":", 1)[0].lower()
            if field == "download":
                name = value.replace("VERSION", version)
                self.names.append(name)
                self.fields[name] = {}
                continue
            self.fields[name][field] = value
            if field == "arch" and value not in self.root_archs:
                self.root_archs.append(value)

    def field(self, name, field):
        """The field FIELD of the download NAME, "" where it has none."""
        return self.fields.get(name, {}).get(field, "")

    def of_kind(self, kind):
        """The names of the downloads of KIND, in the table's order."""
        return [name for name in self.names if self.field(name, "kind") == kind]

    @property
    def tarball(self):
        """The source tarball's name."""
        return self.of_kind("source")[0]

    def runs_here(self, name):
        """Whether this machine runs the program of NAME as it is: no Emulator."""
        return not self.field(name, "emulator")

    def of_the_root(self, name):
        """Whether NAME is of the root's own architecture (built natively there)."""
        return self.field(name, "arch") == self.root_archs[0]

    def emulator(self, name):
        """The command that runs NAME's program on this machine, as its emulator file
        says it (a word a line of `cmake -P`); [] where it runs as it is. Raises
        ValueError, with the reason, where the file names no command."""
        file = self.field(name, "emulator")
        if not file:
            return []
        result = subprocess.run(["cmake", "-P", str(TOP / file)], capture_output=True, text=True, check=False)
        words = result.stdout.splitlines() if result.returncode == 0 else []
        if not [word for word in words if word]:
            raise ValueError(f"{file} names no emulator")
        return words

    def program_of(self, name):
        """The path of NAME's program in the folder that it unpacks into."""
        kind = self.field(name, "kind")
        if kind == "deb":
            return "usr/bin/stairgen"
        if kind == "static":
            return name.removesuffix(".tar.gz") + "/stairgen"
        return name.removesuffix(".zip") + "/stairgen.exe"

    def summed(self, glibc):
        """The files that SHA256SUMS lists, in its order: the downloads, the manifest and
        glibc's source, GLIBC (its paths in the release)."""
        return self.names + [self.manifest] + glibc


def contents(kind, folder=""):
    """What a download of KIND holds: {name: (type, mode)}, FOLDER standing for its one
    folder; with folder "control", the names of a .deb's control members, sorted."""
    members = {}
    controls = []
    for line in (TOP / "tools" / "data" / "contents.txt").read_text(encoding="utf-8").splitlines():
        words = line.split()
        if len(words) < 3 or words[0] != kind:
            continue
        if words[1] == "control":
            controls.append(words[2])
        elif words[1] in ("f", "d") and len(words) == 4:
            name = words[3]
            if name.startswith("FOLDER"):
                name = folder + name[len("FOLDER"):]
            members[name] = (words[1], words[2])
    if folder == "control":
        return sorted(controls)
    return members


def known_counts():
    """The exercise's twenty answers, for n = 1 to 20."""
    counts = [int(line) for line in (TOP / "tests" / "known_counts.txt").read_text(encoding="ascii").splitlines()
              if line.isdigit()]
    if len(counts) != 20:
        raise ValueError(f"tests/known_counts.txt holds {len(counts)} counts, not 20")
    return counts


def forty(line_end="\n"):
    """The forty files, in the order of their cases, each line ending in LINE_END: (name,
    bytes)."""
    files = []
    for k, count in enumerate(known_counts(), start=1):
        files += [(f".{k}.in", f"{k}{line_end}".encode()), (f".{k}.out", f"{count}{line_end}".encode())]
    return files
