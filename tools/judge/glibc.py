"""glibc/: the source of the C library in the static programs, which its license asks a
release to offer: Debian's glibc-source of the version linked in, whole, the archive's own."""

import os
import subprocess
import tarfile

from judge import manifest
from judge.refusal import refuse, register
from judge.sums import sha256

register({
    "glibc-not-alone": "glibc/ holds the one source that the static programs' license asks for",
    "glibc-not-fetched": "the source published must be the one that the build fetched",
    "glibc-not-linked": "the source published must be that of the C library linked in",
    "glibc-not-glibc-source": "Debian's glibc-source package, and no other",
    "glibc-not-whole": "a package cut short publishes no source",
    "glibc-not-the-archives": "the archive's own package, not one rebuilt or repacked",
})


def fields(path, *names):
    """The fields NAMES of the control of the .deb at PATH, as dpkg-deb -f prints them."""
    result = subprocess.run(["dpkg-deb", "-f", str(path), *names], capture_output=True, check=False)
    return result.stdout.decode(errors="replace") if result.returncode == 0 else ""


def holds_source(path):
    """Whether the .deb at PATH, read to its end, holds glibc's source tarball."""
    with subprocess.Popen(["dpkg-deb", "--fsys-tarfile", str(path)], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL) as deb:
        found = False
        try:
            with tarfile.open(fileobj=deb.stdout, mode="r|") as archive:
                for member in archive:
                    name = member.name
                    found |= (name.startswith("./usr/src/glibc/glibc-") and name.endswith(".tar.xz")
                              and all(char.isdigit() or char == "." for char in name[22:-7]) and name[22:-7] != "")
        except (tarfile.TarError, EOFError, OSError):
            found = False
        return deb.wait() == 0 and found


def check(release):
    """One package, Debian's glibc-source of the version that the manifest says was fetched
    and that the static programs link (the libc6-dev of each of their architectures),
    whole, with the checksum that the archive's index gave."""
    folder = release.path("glibc")
    names = sorted(os.listdir(folder)) if folder.is_dir() else []
    if len(names) != 1 or not (names[0].startswith("glibc-source_") and names[0].endswith("_all.deb")):
        refuse("glibc-not-alone", "glibc", "the folder does not hold glibc's source package alone")
    file = names[0]
    held = manifest.read(release.path(release.table.manifest))
    fetched = held.get("Fetched: glibc-source", "")
    if file != f"glibc-source_{fetched}_all.deb":
        refuse("glibc-not-fetched", "glibc", f"it holds {file}, not the manifest's Fetched: glibc-source "
               f"{fetched or '(none)'}")
    # The C libraries that only the packages build with are not held to it: a package links
    # the C library of the machine that installs it.
    for static in release.table.of_kind("static"):
        package = f"libc6-dev:{release.table.field(static, 'arch')}"
        linked = held.get(package, "")
        if linked != fetched:
            refuse("glibc-not-linked", "glibc", f"the static programs link {package} {linked or '(none)'}, "
                   f"not glibc {fetched}")
    if fields(folder / file, "Package", "Version", "Architecture") != (
            f"Package: glibc-source\nVersion: {fetched}\nArchitecture: all\n"):
        refuse("glibc-not-glibc-source", "glibc", f"{file} is not Debian's package glibc-source {fetched}")
    # Read to its end: a package cut short, or whose data is damaged, fails here.
    if not holds_source(folder / file):
        refuse("glibc-not-whole", "glibc", f"{file} is not a whole package of glibc's source")
    if sha256(folder / file) != held.get("Fetched-SHA256: glibc-source"):
        refuse("glibc-not-the-archives", "glibc", f"{file} is not the archive's own: its checksum is not the "
               "manifest's Fetched-SHA256")
