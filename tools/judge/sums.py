"""SHA256SUMS: its one reader, what the release writes, and its check."""

import hashlib
import re

from judge.refusal import refuse, register
from judge.release import differences

register({
    "sums-not-the-files": "a verifier checks exactly the files that SHA256SUMS lists",
    "sums-wrong": "a file must have the checksum that SHA256SUMS gives it",
    "sums-not-as-written": "a verifier's tools read SHA256SUMS too, and may read other bytes otherwise",
})

LINE = re.compile(r"([0-9a-f]{64}) ([ *])(.*)")


def sha256(path):
    """The sha256 checksum of the file PATH, in hex."""
    digest = hashlib.sha256()
    with open(path, "rb") as file:
        while chunk := file.read(1 << 20):
            digest.update(chunk)
    return digest.hexdigest()


def written(folder, names):
    """SHA256SUMS as the release writes it of the files NAMES in FOLDER, as sha256sum does."""
    return "".join(f"{sha256(folder / name)}  {name}\n" for name in names).encode()


def read(path):
    """The lines of the SHA256SUMS at PATH, each as (CHECKSUM, NAME, MARK), MARK " " for a
    line as sha256sum writes it and "*" for one in its binary mode; CHECKSUM and MARK None
    for a line of no such form (NAME then the whole line)."""
    entries = []
    for line in path.read_bytes().decode(errors="surrogateescape").splitlines():
        found = LINE.fullmatch(line)
        entries.append((found.group(1), found.group(3), found.group(2)) if found else (None, line, None))
    return entries


def first_difference(one, two):
    """Where the bytes ONE and TWO first differ, as cmp says it."""
    for at, (mine, theirs) in enumerate(zip(one, two)):
        if mine != theirs:
            line = one[:at].count(b"\n") + 1
            return f"it differs at byte {at + 1}, line {line}"
    return "one has more lines"


def check(release):
    """SHA256SUMS names each summed file of the release, once, in its order, with its
    checksum, byte for byte as the release writes it, since a verifier's tools read it
    too: a blank line, a CRLF or a binary-mode star that sha256sum -c takes could mean
    other things to them. The files are read once; only a SHA256SUMS that is not what they
    give is looked at further, for its reason."""
    names = release.summed()
    path = release.path("SHA256SUMS")
    given = path.read_bytes()
    # What a user holds is judged line by line: the files that it lacks have no bytes to
    # write the whole again from.
    wanted = written(release.staged, names) if not release.in_hand else b""
    if given == wanted:
        return
    # Named for what it is, before its lines are read: with a CR at each end, every name
    # would be both one it adds and one it lacks, alike to the eye.
    if b"\r" in given:
        refuse("sums-not-as-written", "SHA256SUMS", "its lines end in CR LF, where sha256sum ends them in LF alone")
    entries = read(path)
    listed = [name for _, name, _ in entries]
    # Blank lines at the end are no names; they are not as written, below.
    while listed and not listed[-1]:
        listed.pop()
    if listed != names:
        refuse("sums-not-the-files", "SHA256SUMS", "it does not list exactly the release's files, in its order: "
               + (differences(listed, names) or "its order differs"))
    for checksum, name, _ in entries:
        if checksum is None or not release.holds(name):
            continue
        try:
            failed = "FAILED" if sha256(release.path(name)) != checksum else ""
        except OSError:
            failed = "FAILED open or read"
        if failed:
            refuse("sums-wrong", "SHA256SUMS", f"a file does not have its checksum: {name}: {failed}")
    for _, name, mark in entries:
        if mark == "*":
            refuse("sums-not-as-written", "SHA256SUMS", f"its line of {name} marks it as read in binary mode (' *'), "
                   "where sha256sum writes two blanks")
    if release.in_hand:
        # Its lines as sha256sum writes them, the checksums of the files in hand found right.
        wanted = "".join(f"{checksum}  {name}\n" for checksum, name, _ in entries if checksum).encode()
        if given == wanted:
            return
    refuse("sums-not-as-written", "SHA256SUMS", "it is not byte for byte what sha256sum writes of the release's "
           f"files: {first_difference(given, wanted)}")
