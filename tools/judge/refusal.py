"""Refusals: each check that fails says so by one call, refuse(TAG, FILE, REASON), of a
tag that its module registered once, with why the check is there.

The line that a refusal prints stays the same for good, since the damage table and any
script of a releaser's read it:

  release: check failed: FILE: TAG: REASON
"""

TAGS = {}


class Refused(Exception):
    """A check refused FILE (a name in the release) under TAG, for REASON."""

    def __init__(self, tag, file, reason):
        super().__init__(f"release: check failed: {file}: {tag}: {reason}")
        self.tag = tag
        self.file = file
        self.reason = reason


class UnknownTag(Exception):
    """A refusal under a tag that no module registered: a fault of the checks themselves."""


def register(tags):
    """Registers each TAG: WHY of the dict TAGS, once; a tag registered twice is a fault."""
    for tag, why in tags.items():
        if tag in TAGS:
            raise UnknownTag(f"the tag {tag} is registered twice")
        TAGS[tag] = why


def refuse(tag, file, reason):
    """Stops the checks: the check TAG on FILE failed, for REASON."""
    if tag not in TAGS:
        raise UnknownTag(f"a refusal without a tag of its own: {tag}")
    raise Refused(tag, file, reason)
