"""What the tag gives, which every download's documents are compared with: its tree, from
the same git archive as the source tarball, and the documents that the build makes of it
(the manual page, its text and HTML forms, the license with Windows line ends, the static
archives' NOTICE)."""

import subprocess
from pathlib import Path

from judge.unpack import gunzip
from judge.refusal import refuse, register
from judge.release import facts
from judge.table import TOP

register({
    "tag-missing": "the checks compare with the tag, which they must have",
    "tag-archive-failed": "without the tag's tree there is nothing to compare with",
    "tag-manual-failed": "without the tag's manual there is nothing to compare with",
    "tag-notice-missing": "without the tag's template there is nothing to compare with",
    "not-the-tags-document": "a document of another version or project misleads its reader",
    "gzip-not-whole": "a gzip file cut short unpacks nothing",
})


def windows_lines(data):
    """DATA with a carriage return at the end of each line, as sed 's/$/\\r/' gives it."""
    *whole, last = data.split(b"\n")
    return b"".join(line + b"\r\n" for line in whole) + (last + b"\r" if last else b"")


class Tag:
    """The tag of RELEASE, made once, by the first download that needs it: in the checks'
    own folder, or in the folder CACHE, where an earlier run of the checks made it already
    (the damage table's rows, which all compare with one tag, make it once so)."""

    def __init__(self, release, cache=None):
        self.release = release
        self.base = Path(cache) if cache else release.work
        self.tree = self.base / "tag" / f"stairgen-{release.version}"
        self.tar = self.base / "tag.tar"
        self.made = self.base / "made"
        self.ready = self.made.is_dir()

    def make(self, file):
        """The tag's tree and documents, for the checks of FILE, which are refused where
        they cannot be made."""
        if self.ready:
            return
        release = self.release
        tag = release.tag
        wanted = f"refs/tags/{tag}^{{commit}}"
        if subprocess.run(["git", "-C", str(release.repo), "rev-parse", "-q", "--verify", wanted],
                          capture_output=True, check=False).returncode != 0:
            refuse("tag-missing", file, f"the checks' repository, {release.repo}, has no tag {tag} to compare it with")
        (self.base / "git").mkdir()
        (self.base / "tag").mkdir()
        archive = facts("source_tar", str(release.repo), tag, release.version, str(self.base / "git"))
        if archive is not None:
            self.tar.write_bytes(archive)
        if archive is None or subprocess.run(["tar", "-C", str(self.base / "tag"), "-xf", str(self.tar)],
                                             check=False).returncode != 0:
            refuse("tag-archive-failed", file, f"git archive of {tag} failed")
        made = self.base / "made.partial"
        made.mkdir()
        manual = TOP / "cmake" / "manual.cmake"
        if subprocess.run(["cmake", f"-DSOURCE={self.tree}", f"-DVERSION={release.version}", "-DFORMAT=man",
                           f"-DOUTPUT={made / 'stairgen.1'}", "-P", str(manual)],
                          capture_output=True, check=False).returncode != 0:
            refuse("tag-manual-failed", file, f"the manual of {tag} cannot be made")
        for form, name in (("text", "stairgen.txt"), ("html", "stairgen.html")):
            if subprocess.run(["cmake", "-DMANDOC=/usr/bin/mandoc", f"-DMANUAL={made / 'stairgen.1'}",
                               f"-DFORMAT={form}", f"-DOUTPUT={made / name}", "-P", str(manual)],
                              capture_output=True, check=False).returncode != 0:
                refuse("tag-manual-failed", file, f"mandoc cannot render the manual of {tag}")
        (made / "LICENSE.txt").write_bytes(windows_lines((self.tree / "LICENSE").read_bytes()))
        made.rename(self.made)
        self.ready = True

    def notice(self, file, machine, glibc):
        """The NOTICE that the tag gives a static program for MACHINE linking glibc GLIBC."""
        notice = facts("static_notice", str(self.tree / "tools" / "data" / "static-notice.txt"), self.release.version,
                       machine, glibc)
        if notice is None:
            refuse("tag-notice-missing", file, f"{self.release.tag} has no tools/data/static-notice.txt to make its "
                   "NOTICE from")
        return notice

    def compare(self, download, folder, documents):
        """Refuses DOWNLOAD unless each of its DOCUMENTS, (FILE, MADE, WHAT) (its path in
        FOLDER, the bytes that the checks made or took from the tag, and what those are,
        for the reason; a .gz one compared uncompressed), holds exactly that: a manual or a
        notice of another version or project is as wrong as another program."""
        for file, made, what in documents:
            path = folder / file
            held = path.read_bytes() if path.is_file() else None
            if file.endswith(".gz") and held is not None:
                held = gunzip(held)
                if held is None:
                    refuse("gzip-not-whole", download, f"its {file} is not a whole gzip file")
                if held != made:
                    refuse("not-the-tags-document", download, f"its {file} is not {what}, compressed")
            elif held != made:
                refuse("not-the-tags-document", download, f"its {file} is not {what}")
