"""Refusals: each check that fails says so by one call, refuse(TAG, FILE, REASON), of a
tag that its module registered once, with why the check is there.

The line that a refusal prints stays the same for good, since the damage table and any
script of a releaser's read it:

  release: check failed: FILE: TAG: REASON
"""

import sys
from pathlib import Path
from typing import NoReturn

TAGS = {}


class Refused(Exception):
    """A check refused FILE (a name in the release) under TAG, for REASON."""

    def __init__(self, tag, file, reason, where):
        super().__init__(f"release: check failed: {file}: {tag}: {reason}")
        self.tag = tag
        self.file = file
        self.reason = reason
        self.where = where


class UnknownTag(Exception):
    """A refusal under a tag that no module registered: a fault of the checks themselves."""


def register(tags):
    """Registers each TAG: WHY of the dict TAGS, once; a tag registered twice is a fault."""
    for tag, why in tags.items():
        if tag in TAGS:
            raise UnknownTag(f"the tag {tag} is registered twice")
        TAGS[tag] = why


def refuse(tag, file, reason) -> NoReturn:
    """Stops the checks: the check TAG on FILE failed, for REASON."""
    if tag not in TAGS:
        raise UnknownTag(f"a refusal without a tag of its own: {tag}")
    # The call's own place, by which the damage table counts what it has seen refuse.
    caller = sys._getframe(1)  # pylint: disable=protected-access  # the one way to the caller
    raise Refused(tag, file, reason, f"{Path(caller.f_code.co_filename).name}:{caller.f_lineno}")
