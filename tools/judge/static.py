"""The static programs' archives, for any Linux: gzip as the release makes it, exactly a
static download's members, the tag's documents and NOTICE, and a program of its machine
that writes the forty files right in a root that holds nothing else."""

import re
from pathlib import Path

from judge import cage, elf, manifest, program, unpack
from judge.refusal import refuse, register

register({
    "gzip-not-as-released": "another compressor or form, which tar -xzf and busybox may not open",
    "notice-names-no-glibc": "glibc's license asks for a notice of its source",
    "notice-names-missing-glibc": "the notice must name a source that the release holds",
})


def check_gzip(release, name):
    """Refuses NAME unless it is gzip as the release makes it, gzip -n -9 of what it holds:
    one member, no name, time or comment in its header, nothing after it. Another
    compressor under the name, or a plain tar, is refused too: the README's tar -xzf, and a
    busybox's, cannot open it."""
    data = release.path(name).read_bytes()
    held = unpack.gunzip(data)
    if held is None:
        refuse("gzip-not-whole", name, "it is not a whole gzip file")
    if unpack.gzip_n_9(held) != data:
        refuse("gzip-not-as-released", name, "it is not gzip as the release makes it: one member, gzip -n -9, no "
               "name, time or comment")


def check(release, tag, archive):
    """Its members; gzip as the release makes it; its documents those that the tag gives:
    the license texts, the project's and glibc's, the manual and its text, and the NOTICE
    for its machine, naming the release's glibc source; an ELF program of its machine with
    the protections of its Program field; and the program writes the forty files right,
    and nothing else, in a root that holds nothing else (under its emulator, copied in,
    where this machine is another)."""
    table = release.table
    machine = table.field(archive, "machine")
    unpacked = release.work / archive
    unpacked.mkdir()
    unpack.checked(release, archive, "static", unpacked)
    folder = unpacked / archive.removesuffix(".tar.gz")
    check_gzip(release, archive)
    tag.make(archive)
    tag.compare(archive, folder, [
        ("LICENSE", (tag.tree / "LICENSE").read_bytes(), f"the project's LICENSE of {release.tag}"),
        ("LGPL-2.1", Path("/usr/share/common-licenses/LGPL-2.1").read_bytes(),
         "the text of the GNU LGPL, version 2.1")])
    notice = (folder / "NOTICE").read_bytes().decode(errors="replace")
    source = re.search(r"glibc/glibc-source_[^ ,]*_all\.deb", notice)
    if not source:
        refuse("notice-names-no-glibc", archive, "its NOTICE names no glibc source")
    if release.holds("glibc") and not release.path(source.group()).is_file():
        refuse("notice-names-missing-glibc", archive, f"its NOTICE names {source.group()}, which the release lacks")
    glibc = manifest.read(release.path(table.manifest)).get("Fetched: glibc-source", "")
    tag.compare(archive, folder, [
        ("NOTICE", tag.notice(archive, machine, glibc), f"the NOTICE that {release.tag} gives for {machine} and "
         f"glibc {glibc}"),
        ("stairgen.1", (tag.made / "stairgen.1").read_bytes(), f"the manual page of {release.tag}"),
        ("stairgen.txt", (tag.made / "stairgen.txt").read_bytes(), f"the manual of {release.tag} as text")])
    elf.check(release, archive, folder / "stairgen", "the program", machine)
    words = program.emulator(release, archive)
    # In an empty root: a static program needs nothing of the system's.
    program.refuse_unless_right(release, archive, "the program in an empty root",
                                cage.Program(folder / "stairgen", tuple(words)))
