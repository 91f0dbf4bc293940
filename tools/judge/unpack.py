"""Unpacks an archive of the release, or lists it, without ever writing outside the folder.

  tools/libexec/unpack [--list] ARCHIVE DIR  unpacks ARCHIVE into the folder DIR, which must be
                                     empty, and with --list prints each member too
  tools/libexec/unpack --list ARCHIVE        prints each member: TYPE MODE UID GID NAME (TYPE f
                                     or d, MODE in octal, the name without a leading ./)

ARCHIVE is a .tar.gz (gzip, and no other compression), a .zip (its members stored or
deflated) or a .deb (its files, as dpkg-deb --fsys-tarfile gives them).
Only plain files and folders are taken, by names that stay inside the folder: a member that
is a link, a device or a fifo, or whose name is absolute, climbs out with .., or comes
twice, refuses the whole archive before anything is written, with one line on standard
error, MEMBER: REASON, and status 1. A file that is not such an archive, or is cut short,
is refused the same way, as ARCHIVE: REASON. Written files get the member's permission
bits, less setuid, setgid and sticky ones.
"""

import contextlib
import gzip
import os
import stat
import struct
import subprocess
import sys
import tarfile
import typing
import zipfile
import zlib

from judge import table
from judge.refusal import refuse, register
from judge.release import differences

USAGE = "usage: tools/libexec/unpack [--list] ARCHIVE DIR | tools/libexec/unpack --list ARCHIVE"


class Member(typing.NamedTuple):
    """A member of an archive: its kind (f or d), mode, owner by number (uid, gid) and by
    name ("user:group", "" where it names none), name and, for a file, its reader."""

    kind: str
    mode: int
    uid: int
    gid: int
    names: str
    name: str
    reader: typing.Any


def shown(member):
    """MEMBER as --list prints it: TYPE MODE UID GID NAME."""
    return f"{member.kind} {stat.S_IMODE(member.mode):04o} {member.uid} {member.gid} {member.name}"


class Unsafe(Exception):
    """An archive that cannot be unpacked safely: MEMBER: REASON, or ARCHIVE: REASON."""


class Damaged(Unsafe):
    """An archive whose bytes are damaged (cut short, or a member's data that does not
    match its checksum) rather than made to harm: MEMBER: REASON, or ARCHIVE: REASON."""


def usage(status, why=""):
    """Prints the usage, with WHY, and exits with STATUS."""
    print(USAGE + (": " + why if why else ""), file=sys.stderr if status else sys.stdout)
    sys.exit(status)


def clean_name(name):
    """The member's name inside its folder, or a refusal of it."""
    if "\0" in name or "\\" in name:
        raise Unsafe(f"{name}: its name holds a NUL or a backslash")
    if name.startswith("/"):
        raise Unsafe(f"{name}: its name is an absolute path")
    parts = [part for part in name.split("/") if part not in ("", ".")]
    if ".." in parts:
        raise Unsafe(f"{name}: its name climbs out of the folder with ..")
    return "/".join(parts)


def tar_members(stream, compression):
    """Each member of a tar stream, compressed by COMPRESSION ("gz" or "" for none), as
    Members."""
    try:
        with tarfile.open(fileobj=stream, mode="r|" + compression) as archive:
            for member in archive:
                if member.isreg():
                    kind = "f"
                elif member.isdir():
                    kind = "d"
                elif member.issym() or member.islnk():
                    raise Unsafe(f"{member.name}: it is a link, to {member.linkname}")
                else:
                    raise Unsafe(f"{member.name}: it is not a plain file or a folder")
                reader = archive.extractfile(member) if kind == "f" else None
                yield Member(kind, member.mode, member.uid, member.gid, f"{member.uname}:{member.gname}".strip(":"),
                             member.name, reader)
    except (tarfile.TarError, EOFError, OSError, zlib.error) as error:
        raise Damaged(f"it is not a whole tar archive: {error}") from error


def unlisted(path, archive):
    """Where the zip ARCHIVE at PATH holds bytes before its central directory that no entry
    of it covers (a member that only a reader of local headers sees), or None."""
    with open(path, "rb") as file:
        data = file.read(archive.start_dir)
    at = 0
    for info in sorted(archive.infolist(), key=lambda info: info.header_offset):
        if info.header_offset != at or data[at:at + 4] != b"PK\x03\x04":
            return at
        names, extras = struct.unpack_from("<HH", data, at + 26)
        at += 30 + names + extras + info.compress_size + (16 if info.flag_bits & 0x08 else 0)
    return at if at != archive.start_dir else None


def zip_members(path):
    """Each member of the zip at PATH, as Members: those of its central directory, which
    must cover its local headers, one for one."""
    try:
        with zipfile.ZipFile(path) as archive:
            bad = archive.testzip()
            if bad is not None:
                raise Damaged(f"{bad}: its data does not match its checksum")
            hidden = unlisted(path, archive)
            if hidden is not None:
                raise Unsafe(f"it holds, at byte {hidden}, what its central directory does not list: a member "
                             "that a reader of its local headers would unpack unseen")
            for info in archive.infolist():
                # What every unzip program opens, and all that the release makes.
                if info.compress_type not in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
                    raise Unsafe(f"{info.filename}: it is compressed with method {info.compress_type}, "
                                 "not stored or deflated")
                mode = info.external_attr >> 16
                if info.is_dir():
                    kind = "d"
                elif stat.S_IFMT(mode) == 0 or stat.S_ISREG(mode):
                    kind = "f"
                elif stat.S_ISLNK(mode):
                    raise Unsafe(f"{info.filename}: it is a link")
                else:
                    raise Unsafe(f"{info.filename}: it is not a plain file or a folder")
                with archive.open(info) as reader:
                    yield Member(kind, stat.S_IMODE(mode), 0, 0, "", info.filename, reader)
    except (zipfile.BadZipFile, OSError, EOFError) as error:
        raise Damaged(f"it is not a whole zip archive: {error}") from error


def members(path):
    """The archive's members, checked, each with its clean name."""
    seen = set()
    with contextlib.ExitStack() as held:
        deb = None
        if path.endswith(".deb"):
            deb = held.enter_context(subprocess.Popen(["dpkg-deb", "--fsys-tarfile", path], stdout=subprocess.PIPE,
                                                      stderr=subprocess.PIPE))
            source = tar_members(deb.stdout, "")
        elif path.endswith(".zip"):
            source = zip_members(path)
        else:
            source = tar_members(held.enter_context(open(path, "rb")), "gz")
        for member in source:
            clean = clean_name(member.name)
            if clean in seen:
                raise Unsafe(f"{member.name}: it comes twice")
            seen.add(clean)
            # The folder's own member (./), which tar and dpkg give their folder's mode and
            # owner, is named "." for the checks.
            yield member._replace(name=clean or ".")
        if deb is not None:
            why = deb.stderr.read().decode(errors="replace").strip()
            if deb.wait() != 0:
                raise Damaged(f"it is not a whole Debian package: {why}")


def unpack(path, folder, show=False):
    """Checks every member first, then writes them: nothing is written for a refused one."""
    if os.listdir(folder):
        usage(2, f"{folder} is not empty")
    # Reading twice keeps the rule simple: the first pass refuses, the second writes.
    listing = [member._replace(mode=stat.S_IMODE(member.mode), reader=None) for member in members(path)]
    base = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for member in members(path):
            # Never the folder's own mode or owner, whatever ./ says.
            if member.name != ".":
                write(base, member.kind, stat.S_IMODE(member.mode) & 0o777, member.name, member.reader)
    except OSError as error:
        raise Unsafe(f"it cannot be unpacked: {error}") from error
    finally:
        os.close(base)
    if show:
        print("\n".join(shown(member) for member in listing))
    return listing


def write(base, kind, bits, name, reader):
    """One member below the folder BASE, each folder on its way opened without following a
    link (none can be there: the folder was empty, and no link is ever written)."""
    *heads, tail = name.split("/")
    parent = os.dup(base)
    try:
        for head in heads:
            try:
                os.mkdir(head, 0o755, dir_fd=parent)
            except FileExistsError:
                pass
            below = os.open(head, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW, dir_fd=parent)
            os.close(parent)
            parent = below
        if kind == "d":
            try:
                os.mkdir(tail, 0o700, dir_fd=parent)
            except FileExistsError:
                pass
            os.chmod(tail, bits | 0o700, dir_fd=parent, follow_symlinks=False)
        else:
            handle = os.open(tail, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o600, dir_fd=parent)
            with os.fdopen(handle, "wb") as out:
                while chunk := reader.read(1 << 16):
                    out.write(chunk)
                os.fchmod(out.fileno(), bits)
    finally:
        os.close(parent)


def main(argv):
    """The command: unpacks or lists as ARGV says, or prints the usage."""
    if argv in (["--help"], ["-h"]):
        usage(0)
    try:
        show = argv[:1] == ["--list"]
        words = argv[1:] if show else argv
        if show and len(words) == 1:
            for member in members(words[0]):
                print(shown(member))
        elif len(words) == 2 and not words[0].startswith("-"):
            if not os.path.isdir(words[1]):
                usage(2, f"{words[1]} is not a folder")
            unpack(words[0], words[1], show)
        else:
            usage(2)
    except Unsafe as refusal:
        print(refusal, file=sys.stderr)
        return 1
    except FileNotFoundError as error:
        print(f"{error.filename}: {error.strerror}", file=sys.stderr)
        return 1
    return 0


register({
    "does-not-unpack": "an archive with a member that could write outside its folder, or cut short",
    "member-not-roots": "a member owned by another uid is that user's once installed",
    "member-wrong-type": "a folder for a file, or a file for a folder, is another download",
    "member-wrong-mode": "a mode more, setuid root say, is a hole",
    "members-not-exactly": "a member more could be anything that a user then installs",
})


def checked(release, name, kind, folder):
    """Unpacks the download NAME of KIND into FOLDER (new, empty), whose one folder within
    is SUBFOLDER for a static archive or a zip, and refuses it unless its members are
    exactly those that tools/data/contents.txt declares for KIND: each root's, of its type and
    mode, none missing and none more. A member more could be anything that a user then
    installs; a mode more, setuid root."""
    try:
        listing = unpack(str(release.path(name)), str(folder))
    except Unsafe as refusal:
        refuse("does-not-unpack", name, f"it does not unpack: {refusal}")
    inner = name.removesuffix(".tar.gz").removesuffix(".zip") if kind != "deb" else ""
    wanted = table.contents(kind, inner)
    for member in listing:
        # By number and by name: tar -xzf as root gives a member the owner that its name
        # says, whatever its number.
        if (member.uid, member.gid) != (0, 0) or member.names not in ("", "root:root"):
            refuse("member-not-roots", name, f"its member {member.name} is owned by {member.uid}:{member.gid}"
                   f"{f' ({member.names})' if member.names else ''}, not root (0:0)")
        if member.name not in wanted:
            continue
        want_kind, want_mode = wanted[member.name]
        if member.kind != want_kind:
            refuse("member-wrong-type", name, f"its member {member.name} is of the type {member.kind}, not {want_kind}")
        if f"{member.mode:04o}" != want_mode:
            refuse("member-wrong-mode", name,
                   f"its member {member.name} has the mode {member.mode:04o}, not {want_mode}")
    held = [member.name for member in listing]
    if sorted(held) != sorted(wanted):
        refuse("members-not-exactly", name, f"its members are not exactly those of a {kind} download: "
               + differences(held, list(wanted)))


def gunzip(data):
    """The data of the gzip file DATA; None where it is not whole (cut short, damaged, or
    with bytes after its end), as gzip -t holds it."""
    try:
        return gzip.decompress(data)
    except (OSError, EOFError, zlib.error):
        return None


def gzip_n_9(data):
    """DATA compressed as the release compresses, by gzip -n -9."""
    return subprocess.run(["gzip", "-n", "-9"], input=data, stdout=subprocess.PIPE, check=True).stdout
