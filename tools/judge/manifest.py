"""The manifest and the dates of a release: their one reader, and their checks.

  python3 -I -B tools/judge manifest-read packages|fetched|dates FILE

prints, a line each as NAME<TAB>VALUE, the packages of the manifest FILE (NAME[:ARCH] and
its version), the packages that it says were fetched (glibc's source), or the suites of the
dates file FILE with their dates: what the shell of a rebuild takes from them.

The manifest's form is written where it is made (tools/lib/manifest.sh): a line a fact,
`KEY: NAME<TAB>VALUE`, or a package, `NAME[:ARCH]<TAB>VERSION`, and comments. The dates
file says, a line `Suite-Date: SUITE<TAB>DATE` a suite, when the archive was that the root
was made from.
"""

import email.utils
import re
import string
import subprocess
import sys
import time
from pathlib import Path

from judge.refusal import refuse, register

register({
    "manifest-odd-line": "a rebuild reads every line of the manifest",
    "manifest-no-package": "a rebuild's root is made of the manifest's packages",
    "manifest-lacks-fact": "a rebuild and the checks need these facts",
    "manifest-twice": "one package or fact, one version",
    "manifest-not-a-checksum": "glibc's source is judged by this checksum",
    "manifest-not-a-version": "apt pins each version, which must be one",
    "dates-odd-line": "a verifier takes its snapshot from these dates",
    "dates-not-release-form": "as a Release file gives it, to compare with one",
    "dates-in-future": "the archive cannot have been of a later date",
    "dates-before-debian-12": "Debian 12 was released on 10 June 2023",
    "dates-not-each-suite": "one date for each suite that the root was made from",
})

FACT = re.compile(r"[A-Z][A-Za-z0-9-]*: ")
PACKAGE = r"[a-z0-9][a-z0-9.+-]*(:[a-z0-9]+)?\t[^\t ]+"
LINE = re.compile(rf"#.*|[A-Z][A-Za-z0-9-]*: [^\t]+\t.+|{PACKAGE}")
NEEDED = ("Host-Package: git", "Host-Package: gzip", "Fetched: glibc-source", "Fetched-SHA256: glibc-source")
# A date as a Release file gives it (RFC 2822, in UTC or with an offset).
RELEASE_FORM = re.compile(r"(Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-9]{1,2} "
                          r"(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} "
                          r"[0-9]{2}:[0-9]{2}:[0-9]{2} (UTC|[+-][0-9]{4})")
DEBIAN_12 = 1686355200


def lines(path):
    """The lines of the text file PATH."""
    return path.read_bytes().decode(errors="surrogateescape").splitlines()


def read(path):
    """The manifest at PATH: {NAME[:ARCH] or KEY: NAME: VALUE}, comments left out."""
    held = {}
    for line in lines(path):
        if not line.startswith("#"):
            key, _, value = line.partition("\t")
            held.setdefault(key, value)
    return held


def packages(path):
    """The packages of the manifest at PATH: {NAME[:ARCH]: VERSION}."""
    return {key: value for key, value in read(path).items() if not FACT.match(key)}


def is_version(text):
    """Whether TEXT is a Debian version, as dpkg --validate-version holds it."""
    if not text or any(char in string.whitespace for char in text):
        return False
    epoch, colon, rest = text.partition(":")
    if not colon:
        epoch, rest = "", text
    elif not epoch.isdigit() or not rest:
        return False
    upstream, hyphen, revision = rest.rpartition("-")
    if not hyphen:
        upstream, revision = rest, ""
    elif not revision:
        return False
    allowed = string.ascii_letters + string.digits
    return (bool(upstream) and upstream[0].isdigit() and all(char in allowed + ".-+~:" for char in upstream)
            and all(char in allowed + ".+~" for char in revision))


def check(release):
    """Each line a comment, a fact or a package, and packages among them; the facts that a
    rebuild and the checks need; nothing twice; every version one of Debian's, and the
    checksum of glibc's source one."""
    name = release.table.manifest
    text = lines(release.path(name))
    for number, line in enumerate(text, start=1):
        if not LINE.fullmatch(line):
            refuse("manifest-odd-line", name, f"line {number} is not a fact of a manifest: {line}")
    if not any(re.fullmatch(PACKAGE, line) for line in text):
        refuse("manifest-no-package", name, "it names no package")
    for fact in NEEDED:
        if not any(line.startswith(fact + "\t") for line in text):
            refuse("manifest-lacks-fact", name, f"it lacks the fact {fact}")
    keys = sorted(line.split("\t", 1)[0] for line in text if not line.startswith("#"))
    twice = [key for key, after in zip(keys, keys[1:]) if key == after]
    if twice:
        refuse("manifest-twice", name, f"it names {twice[0]} twice")
    for line in text:
        if line.startswith("#"):
            continue
        key, _, value = line.partition("\t")
        value = value.strip("\t")
        if key.startswith("Fetched-SHA256:"):
            if not re.fullmatch(r"[0-9a-f]{64}", value):
                refuse("manifest-not-a-checksum", name, f"{key} has {value}, which is not a sha256 checksum")
        elif not is_version(value):
            refuse("manifest-not-a-version", name, f"{key} has {value}, which is not a Debian version")


def seconds(date):
    """The time of DATE as a Release file gives it; None where it is not a time."""
    try:
        return int(email.utils.parsedate_to_datetime(date).timestamp())
    except (TypeError, ValueError):
        return None


def check_dates(release, suites):
    """Comments, then a date for each suite of SUITES, once, in their order, each as a
    Release file gives it, none in the future or before Debian 12."""
    name = release.table.dates
    seen = []
    for line in lines(release.path(name)):
        if line.startswith("#"):
            continue
        date = line.split("\t", 1)[-1]
        suite = re.match(r"Suite-Date: ([a-z-]+)\t", line)
        formed = RELEASE_FORM.fullmatch(date)
        when = seconds(date) if formed else None
        # A date of another form, which GNU date reads, is told apart from one that is none.
        if not suite or (when is None and subprocess.run(["date", "-d", date, "+%s"], capture_output=True,
                                                         check=False).returncode != 0):
            refuse("dates-odd-line", name, f"not a suite and its date: {line}")
        if not formed or when is None:
            refuse("dates-not-release-form", name, f"not a date as a Release file gives it: {date}")
        if when > time.time():
            refuse("dates-in-future", name, f"a date in the future: {date}")
        if when < DEBIAN_12:
            refuse("dates-before-debian-12", name, f"a date before Debian 12: {date}")
        seen.append(suite.group(1))
    if seen != suites:
        refuse("dates-not-each-suite", name, f"it does not give one date for each of {' '.join(suites)}, in that order")


USAGE = "usage: python3 -I -B tools/judge manifest-read packages|fetched|dates FILE"


def main(argv):
    """The command: what the shell takes of a manifest or a dates file, or the usage."""
    if argv[:1] == ["--help"]:
        print(USAGE)
        return 0
    if len(argv) != 2 or argv[0] not in ("packages", "fetched", "dates"):
        print(USAGE, file=sys.stderr)
        return 2
    try:
        held = read(Path(argv[1]))
    except OSError as error:
        print(f"manifest-read: {argv[1]}: {error.strerror}", file=sys.stderr)
        return 1
    prefix = {"fetched": "Fetched: ", "dates": "Suite-Date: "}.get(argv[0])
    for key, value in held.items():
        if prefix is None and not FACT.match(key):
            print(f"{key}\t{value}")
        elif prefix is not None and key.startswith(prefix):
            print(f"{key.removeprefix(prefix)}\t{value}")
    return 0
