"""The source tarball: gzip as the release makes it, of exactly what git archive makes of
the tag, under stairgen-VERSION/: nothing that the tag does not hold reaches a user who
builds from it."""

import io
import stat
import tarfile

from judge import static, unpack
from judge.refusal import refuse, register
from judge.release import changed_lines

TYPES = {tarfile.DIRTYPE: stat.S_IFDIR, tarfile.SYMTYPE: stat.S_IFLNK, tarfile.FIFOTYPE: stat.S_IFIFO,
         tarfile.CHRTYPE: stat.S_IFCHR, tarfile.BLKTYPE: stat.S_IFBLK}

register({"tarball-not-the-tags": "nothing that the tag does not hold reaches a user who builds from it"})


def members(data):
    """The members of the tar DATA, as tar -tv lists them less their times: a line each."""
    lines = []
    try:
        with tarfile.open(fileobj=io.BytesIO(data), mode="r:") as archive:
            for member in archive:
                kind = TYPES.get(member.type, stat.S_IFREG)
                lines.append(f"{stat.filemode(kind | member.mode)} {member.uname or member.uid}/"
                             f"{member.gname or member.gid} {member.size} {member.name}")
    except tarfile.TarError as error:
        lines.append(f"tar: {error}")
    return lines


def check(release, tag):
    """Gzip as the release makes it, of exactly git archive's tar of the tag; a refusal
    names the first member whose name, mode or size differs (its time is the commit's)."""
    name = release.table.tarball
    held = unpack.gunzip(release.path(name).read_bytes())
    if held is None:
        refuse("gzip-not-whole", name, "it is not a whole gzip file")
    tag.make(name)
    made = tag.tar.read_bytes()
    if held == made:
        static.check_gzip(release, name)
        return
    first = [line for _, line in changed_lines(members(made), members(held))][:2]
    refuse("tarball-not-the-tags", name, f"it is not exactly git archive's tree of {release.tag} under "
           f"stairgen-{release.version}/: {'; '.join(first) or 'the bytes of its tar differ, not its members'}")
