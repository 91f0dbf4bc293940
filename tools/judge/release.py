"""A release folder as the checks see it: where it is, its version and table, the tag that
it is compared with, the checks' own folder, and what the shell's facts give
(tools/lib/facts.sh), each set there once and asked for here rather than written again."""

import difflib
import os
import subprocess
from pathlib import Path

from judge import manifest, table
from judge.table import TOP


def facts(*words):
    """The output of a function of tools/lib/facts.sh, run with WORDS; None where it fails."""
    result = subprocess.run(["bash", "-c", 'source "$0" && "$@"', str(TOP / "tools" / "lib" / "facts.sh"), *words],
                            capture_output=True, check=False)
    return result.stdout if result.returncode == 0 else None


def suites():
    """Debian 12's three suites, in their order, as tools/lib/facts.sh sets them."""
    return facts("eval", 'echo "${debian_suites[@]}"').decode().split()


def differences(actual, expected):
    """How the list ACTUAL differs from the list EXPECTED, for a refusal:
    "it adds NAME ...; it lacks NAME ...", or ""."""
    adds = " ".join(sorted(set(actual) - set(expected) - {""}))
    lacks = " ".join(sorted(set(expected) - set(actual) - {""}))
    return "; ".join(part for part in (adds and f"it adds {adds}", lacks and f"it lacks {lacks}") if part)


def changed_lines(actual, expected):
    """The lines in which ACTUAL differs from EXPECTED, as diff gives them, the hunks in
    order: ("lacks" or "has", LINE), EXPECTED's side first within a hunk."""
    lines = []
    for what, one, two, three, four in difflib.SequenceMatcher(a=expected, b=actual, autojunk=False).get_opcodes():
        if what != "equal":
            lines += [("lacks", line) for line in expected[one:two]] + [("has", line) for line in actual[three:four]]
    return lines


class Release:  # pylint: disable=too-few-public-methods,too-many-instance-attributes  # the checks' shared facts
    """The release in the folder STAGED, of VERSION, checked from WORK (the checks' own
    folder): table (its downloads), repo and tag (the repository of these checks and the
    tag vVERSION that they compare with); wine, the Wine prefix of the checks' cage where
    one is begun; in_hand where the folder is what a user holds
    (the release as published, or a part of it), whose files are judged as they are,
    each demanding only what it needs."""

    def __init__(self, staged, version, work, in_hand=False):
        self.staged = Path(staged)
        self.version = version
        self.work = Path(work)
        self.table = table.Table(version)
        self.repo = TOP
        self.tag = f"v{version}"
        self.in_hand = in_hand
        # The Wine prefix that the Windows program runs with (tools/judge/cage.py), begun
        # early where the checks will run it.
        self.wine = None

    def holds(self, name):
        """Whether the folder holds NAME: always, but for what a user holds."""
        return not self.in_hand or self.path(name).exists()

    def path(self, name):
        """The file NAME of the release."""
        return self.staged / name

    def summed(self):
        """The files that SHA256SUMS lists, in its order, glibc's source as the folder
        holds it."""
        glibc = self.path("glibc")
        if self.in_hand and not glibc.is_dir():
            # What the release holds, by its manifest, where the user holds no glibc/.
            fetched = manifest.read(self.path(self.table.manifest)).get("Fetched: glibc-source", "")
            return self.table.summed([f"glibc/glibc-source_{fetched}_all.deb"])
        held = sorted(os.listdir(glibc)) if glibc.is_dir() else ["*"]
        return self.table.summed([f"glibc/{name}" for name in held])

    def environ(self):
        """The environment of the tools that the checks run: their files in the checks'
        folder (lintian's and Wine's go to TMPDIR)."""
        return dict(os.environ, TMPDIR=str(self.work))
