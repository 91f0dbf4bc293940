"""The checks of a release folder, as tools/release runs them before it publishes it.

  tools/release-checks [--where FILE] [--tag-cache DIR] [--in-hand] [--] DIR [FILE ...]
  tools/release-checks --tags

Checks every file of the release in the folder DIR, or only the FILEs named, each as the
folder names it (a download, a .buildinfo, the manifest, the dates file, SHA256SUMS,
glibc, debian, or . for the list of the folder's files). DIR may hold its SHA256SUMS or
not yet; its version is that of its manifest, and the source tarball and the documents are
compared with the tag vVERSION of the repository that holds these checks. Exits 0 when
every check passes, and otherwise at the first that fails, with one line that names the
file, the check's tag (--tags lists each, with why its check is there) and the reason:

  release: check failed: FILE: TAG: REASON

With --where FILE, a refusal also writes the place of the call that refused to FILE (the
damage table's count of what it has seen refuse). With --tag-cache DIR, the tag's tree and
documents are made in the folder DIR, where a run before made them already, or are taken
from there: the damage table's rows, which all compare with one tag, make them once so.
DIR is the caller's own, trusted as the checks' own folder is.

With --in-hand, DIR is what a user holds: the release as it is published (without its
debian/, which the release does not publish), or any part of it with its manifest, say a
download with its .buildinfo, SHA256SUMS and the dates. Each file there is judged, and
demands only what it needs: SHA256SUMS must list exactly the release's files, each file in
hand with its checksum; a .deb is held to its .changes where debian/ is there; the modes
are the user's own.

Every download is compared with what the tag makes, exactly: its members as
tools/data/contents.txt declares them for its kind, its documents as the checks make them from
the tag's sources, its program's form as its record in tools/data/downloads.txt says, and its
program run as a user runs it (tools/judge/program.py). What it unpacks it unpacks with
tools/judge/unpack.py, which writes nothing outside the checks' own folder, whatever an
archive holds.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

from judge import cage, deb, folder, glibc, manifest, static, source, sums, windows
from judge.refusal import TAGS, Refused, UnknownTag, refuse, register
from judge.release import Release, suites
from judge.table import TOP
from judge.tag import Tag

register({
    "link": "a link could point anywhere",
    "table-invalid": "the checks take the table as its CTest test downloads_table holds it",
})

USAGE = "usage: tools/release-checks [--where FILE] [--tag-cache DIR] [--in-hand] [--] DIR [FILE ...] | --tags"


class Usage(Exception):
    """The checks were called wrongly: the reason, for the usage line."""


def table_refusal():
    """Refuses the table where its CTest test does: the checks take it as given."""
    result = subprocess.run(["cmake", f"-DSOURCE={TOP}", "-P", str(TOP / "tests" / "downloads_table.cmake")],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
    if result.returncode != 0:
        said = result.stdout.decode(errors="replace").splitlines()
        errors = [k for k, line in enumerate(said) if line.startswith("CMake Error")]
        why = said[errors[0] + 1].lstrip(" ") if errors and errors[0] + 1 < len(said) else ""
        refuse("table-invalid", "tools/data/downloads.txt", why)


def every_file(release):
    """The files that the checks judge where none is named, in their order: those that the
    folder holds, where it is what a user holds."""
    table = release.table
    names = [".", "glibc", table.manifest, table.dates]
    if release.path("SHA256SUMS").exists():
        names.append("SHA256SUMS")
    for name in table.of_kind("deb"):
        names += [name.removesuffix(".deb") + ".buildinfo", name]
    names += ["debian", table.tarball] + table.of_kind("static") + table.of_kind("zip")
    return [name for name in names if name == "." or release.holds(name)]


def check(release, tag, name):
    """Checks the file NAME of the release."""
    table = release.table
    # What a link points at could be anything, anywhere: never read through one.
    if name != "." and release.path(name).is_symlink():
        refuse("link", name, "it is a symbolic link, not a plain file")
    simple = {".": folder.check, "glibc": glibc.check, "SHA256SUMS": sums.check, table.manifest: manifest.check,
              "debian": deb.check_debian}
    kind = table.field(name, "kind")
    if name in simple:
        simple[name](release)
    elif name == table.dates:
        manifest.check_dates(release, suites())
    elif name.endswith(".buildinfo") and table.field(name.removesuffix(".buildinfo") + ".deb", "kind") == "deb":
        deb.check_buildinfo(release, name)
    elif kind == "source":
        source.check(release, tag)
    elif kind in ("deb", "static", "zip"):
        {"deb": deb.check, "static": static.check, "zip": windows.check}[kind](release, tag, name)
    else:
        raise Usage(f"{name} is no file of the release")


def run(argv, cache=None):
    """The checks as the command line asks, the tag's tree and documents in the folder
    CACHE where one is given; returns the exit status. With --in-hand first, of what a
    user holds."""
    if argv[:1] == ["--help"]:
        print(USAGE)
        return 0
    if argv[:1] == ["--tags"]:
        if len(argv) != 1:
            raise Usage("--tags takes nothing more")
        print("\n".join(sorted(f"{tag}: {why}" for tag, why in TAGS.items())))
        return 0
    in_hand = argv[:1] == ["--in-hand"]
    argv = argv[1:] if in_hand else argv
    if argv[:1] == ["--"]:
        argv = argv[1:]
    elif argv and argv[0].startswith("-"):
        raise Usage(f"unknown option {argv[0]}")
    if not argv:
        raise Usage("no DIR")
    staged = os.path.realpath(argv[0])
    if not os.path.isdir(staged):
        raise Usage(f"{staged} is not a folder")
    table_refusal()
    version = folder.version(staged)
    work = tempfile.mkdtemp()
    release = None
    try:
        release = Release(staged, version, work, in_hand)
        tag = Tag(release, cache)
        names = argv[1:] or every_file(release)
        # Wine's prefix, made while the other files are judged, where the whole folder is.
        if not argv[1:] and any(release.table.field(name, "kind") == "zip" for name in names):
            release.wine = cage.WinePrefix(work)
        for name in names:
            check(release, tag, name)
    finally:
        if release and release.wine:
            release.wine.end()
        shutil.rmtree(work, ignore_errors=True)
    return 0


def ended(signum, _frame):
    """Ends the checks as a signal asks, by their own exit, which removes their folder."""
    raise SystemExit(128 + signum)


def main(argv):
    """The command: the checks, a refusal's line, or the usage. With --where FILE, the
    place of the call that refused, MODULE:LINE TAG, is written to FILE too, for the damage
    table, which counts what it saw refuse by it."""
    options = {"--where": None, "--tag-cache": None}
    while argv[:1] and argv[0] in options:
        if len(argv) < 2:
            print(f"{USAGE}: {argv[0]} takes {'FILE' if argv[0] == '--where' else 'DIR'}", file=sys.stderr)
            return 2
        options[argv[0]], argv = argv[1], argv[2:]
    where = options["--where"]
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, ended)
    try:
        return run(argv, options["--tag-cache"])
    except KeyboardInterrupt:
        return 128 + signal.SIGINT
    except Usage as usage:
        print(f"{USAGE}: {usage}", file=sys.stderr)
        return 2
    except Refused as refusal:
        print(refusal, file=sys.stderr)
        if where:
            with open(where, "w", encoding="utf-8") as out:
                out.write(f"{refusal.where} {refusal.tag}\n")
        return 1
    except UnknownTag as fault:
        print(f"release-checks: {fault}", file=sys.stderr)
        return 2
