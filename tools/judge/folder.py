"""The release folder as a whole: exactly its files, each a plain file or a folder."""

import os
import stat

from judge.refusal import refuse, register
from judge.release import differences

register({
    "no-manifest": "the version of everything else is the manifest's",
    "not-exactly-its-files": "a file more could be anything, one less a download missing",
    "not-plain": "a link could point anywhere, and the checks would read what it points at",
    "mode-not-as-written": "a file that others may write or run is not the one that the release wrote",
})

# The modes that the release writes its files and folders with (umask 022), below its
# folder, whose own mode is the caller's (a mount point's, say). A folder made in a folder
# of the set-group-ID bit has it too, as Linux gives it.
MODES = {stat.S_IFREG: (0o644,), stat.S_IFDIR: (0o755, 0o2755)}

KINDS = {stat.S_IFLNK: "symbolic link", stat.S_IFIFO: "fifo", stat.S_IFSOCK: "socket",
         stat.S_IFBLK: "block special file", stat.S_IFCHR: "character special file"}


def version(folder):
    """The version of the release in FOLDER, as the name of its one manifest says it."""
    manifests = [name for name in os.listdir(folder) if name.startswith("stairgen-") and name.endswith(".manifest")]
    if len(manifests) != 1 or not os.path.isfile(os.path.join(folder, manifests[0])):
        refuse("no-manifest", ".", "it holds no one stairgen-VERSION.manifest")
    return manifests[0][len("stairgen-"):-len(".manifest")]


def expected(release):
    """The names that the release's folder holds."""
    table = release.table
    names = table.names + [table.manifest, table.dates, "glibc", "debian"]
    names += [deb.removesuffix(".deb") + ".buildinfo" for deb in table.of_kind("deb")]
    if release.path("SHA256SUMS").exists():
        names.append("SHA256SUMS")
    return sorted(names)


def check(release):
    """Exactly its downloads, each .deb's .buildinfo, glibc's source, the manifest and the
    archive's dates, the Debian builds' folder and SHA256SUMS where it has it already; and
    each of its entries, to the bottom, a plain file or a folder: a link could point
    anywhere, and the checks would read what it points at; each of the mode that the
    release writes it with."""
    names = sorted(os.listdir(release.staged))
    wanted = expected(release)
    if release.in_hand:
        # What a user holds may be a part of the release, but nothing more.
        wanted = sorted(set(wanted) & set(names))
    if names != wanted:
        refuse("not-exactly-its-files", ".", "the release does not hold exactly its files: "
               + differences(names, wanted))
    odd, modes = [], []
    for top, folders, files in os.walk(release.staged):
        for name in folders + files:
            path = os.path.join(top, name)
            mode = os.lstat(path).st_mode
            kind = stat.S_IFMT(mode)
            if kind not in MODES:
                odd.append((os.path.relpath(path, release.staged), KINDS.get(kind, "weird file")))
            elif stat.S_IMODE(mode) not in MODES[kind]:
                modes.append((os.path.relpath(path, release.staged), stat.S_IMODE(mode), MODES[kind][0]))
    if odd:
        name, kind = min(odd)
        refuse("not-plain", ".", f"{name} is not a plain file or a folder: {kind}")
    # A user's files have the modes that their umask gave them.
    if modes and not release.in_hand:
        name, mode, wanted = min(modes)
        refuse("mode-not-as-written", ".", f"{name} has the mode {mode:04o}, not {wanted:04o}, which the release "
               "writes it with")
