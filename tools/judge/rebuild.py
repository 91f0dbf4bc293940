"""A rebuild's judgement of the release that it rebuilds, as tools/release --check says it:
whether the folder is one to rebuild, and the verdict, file for file.

  python3 -I -B tools/judge rebuild-published PUBLISHED VERSION SUMS

Refuses a folder PUBLISHED that is not a release of VERSION with its SHA256SUMS and the
manifest that they name, which it must list exactly with the rest of the release's files,
in its order; says where this machine's git or gzip is not the manifest's. Writes its
SHA256SUMS to the file SUMS as sha256sum -c reads it, line ends of CRLF taken as LF: the
rest of the rebuild reads that. Refuses with one line, release: REASON, and status 1.

  python3 -I -B tools/judge rebuild-verdict MANIFEST PUBLISHED SUMS REBUILD [KEPT]

Says of each file of PUBLISHED's SHA256SUMS, as the file SUMS gives it, whether REBUILD
holds the same bytes (same FILE) or not (differs FILE), the differences of the manifests
MANIFEST (its name in both) first, and the verdict last. A file that PUBLISHED holds is
judged as it is in hand: where it is not the one that its SHA256SUMS line names, it
differs, whatever the rebuild gives. Of a file that differs and that PUBLISHED holds too,
diffoscope's report goes beside the rebuilt file, as FILE.diffoscope.txt and .html, to be
kept in the folder KEPT; without KEPT, its first lines are shown. Exits 1 when a file
differs, and 2, with no verdict, where SUMS or a manifest cannot be read.
"""

import subprocess
import sys
from pathlib import Path

from judge import manifest, sums, table, unpack

USAGE = "usage: python3 -I -B tools/judge rebuild-verdict MANIFEST PUBLISHED SUMS REBUILD [KEPT]"
USAGE_PUBLISHED = "usage: python3 -I -B tools/judge rebuild-published PUBLISHED VERSION SUMS"


class NotToRebuild(Exception):
    """A folder that is not a release to rebuild: why."""


def to_rebuild(folder, version, sums_file):
    """Refuses FOLDER unless it is a release of VERSION to rebuild; writes its SHA256SUMS,
    CRLF taken as LF, to SUMS_FILE; returns the warnings of this machine's git and gzip."""
    given = folder / "SHA256SUMS"
    if not given.is_file():
        raise NotToRebuild(f"{folder} has no SHA256SUMS")
    sums_file.write_bytes(given.read_bytes().replace(b"\r", b""))
    entries = [(checksum, name) for checksum, name, _ in sums.read(sums_file)]
    named = [name[len("stairgen-"):-len(".manifest")] for _, name in entries
             if name.startswith("stairgen-") and name.endswith(".manifest")]
    if not named:
        raise NotToRebuild(f"{folder}/SHA256SUMS names no manifest")
    if named[0] != version:
        raise NotToRebuild(f"{folder} is the release of {named[0]}, not of {version}, which the commit checked "
                           "out is tagged")
    names = table.Table(version)
    held = folder / names.manifest
    if not held.is_file():
        raise NotToRebuild(f"{folder} has no {names.manifest}")
    if (sums.sha256(held), names.manifest) not in entries:
        raise NotToRebuild(f"{held} is not the one that its SHA256SUMS names")
    held_facts = manifest.read(held)
    expected = names.summed([f"glibc/glibc-source_{held_facts.get('Fetched: glibc-source', '')}_all.deb"])
    listed = [name for _, name in entries]
    if listed != expected:
        why = [f"adds {name}" for name in listed if name not in expected]
        why += [f"lacks {name}" for name in expected if name not in listed]
        raise NotToRebuild(f"{folder}/SHA256SUMS does not list exactly the files of the release of {version}, in "
                           f"its order: {'; '.join(why) or 'its order differs'}")
    warnings = []
    for key, value in held_facts.items():
        if key.startswith("Host-Package: "):
            name = key.removeprefix("Host-Package: ")
            host = subprocess.run(["dpkg-query", "-W", "-f=${Version}", name], capture_output=True, text=True,
                                  check=False).stdout
            if host != value:
                warnings.append(f"release: this machine's {name} is {host or 'not installed'}, the manifest's "
                                f"{value}: the source tarball may differ")
    return warnings


def main_published(argv):
    """The command: refuses a folder that is not a release to rebuild, or prints the usage."""
    if argv[:1] == ["--help"]:
        print(USAGE_PUBLISHED)
        return 0
    if len(argv) != 3 or any(word.startswith("-") for word in argv):
        print(USAGE_PUBLISHED, file=sys.stderr)
        return 2
    try:
        for line in to_rebuild(Path(argv[0]), argv[1], Path(argv[2])):
            print(line, file=sys.stderr)
    except (NotToRebuild, OSError) as why:
        print(f"release: {why}", file=sys.stderr)
        return 1
    return 0


ARCHIVES = (".deb", ".tar.gz", ".zip")


def facts(path):
    """The manifest at PATH as its comparison reads it: {fact or package: version}, a fact
    named by its key and its name."""
    return {key.replace(": ", " ", 1) if manifest.FACT.match(key) else key: value
            for key, value in manifest.read(path).items()}


def manifest_lines(published, rebuilt):
    """Each package or fact in which the manifests PUBLISHED and REBUILT differ."""
    one, two = facts(published), facts(rebuilt)
    return [f"manifest: {key}: published {one.get(key, 'none')}, rebuilt {two.get(key, 'none')}"
            for key in sorted(set(one) | set(two)) if one.get(key, "none") != two.get(key, "none")]


def held_sum(path):
    """The sha256 checksum of the file PATH, or None where there is none."""
    return sums.sha256(path) if path.is_file() else None


def report(published, rebuild, name, kept):
    """The line, and any lines of its report, for NAME, which differs."""
    mine, theirs = published / name, rebuild / name
    if not mine.is_file():
        return [f"differs {name} (with the published {name} in {published.name}/ too, a report says how)"]
    if not theirs.is_file():
        return [f"differs {name} (the rebuild made none)"]
    if name.endswith(ARCHIVES):
        try:
            list(unpack.members(str(mine)))
        except unpack.Unsafe as why:
            return [f"differs {name} (no report: the published one does not unpack safely: {why})"]
    text = rebuild / f"{name}.diffoscope.txt"
    subprocess.run(["diffoscope", "--no-progress", "--text", str(text), "--html",
                    str(rebuild / f"{name}.diffoscope.html"), str(mine), str(theirs)],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    if kept:
        return [f"differs {name} (diffoscope's report: {kept}/{name}.diffoscope.txt)"]
    shown = text.read_text(errors="replace").splitlines()[:20] if text.is_file() else []
    return [f"differs {name} (the first lines of diffoscope's report:)"] + [f"    {line}" for line in shown]


def verdict(manifest_name, published, sums_file, rebuild, kept):
    """The lines of the verdict, and whether every file is the same."""
    lines = manifest_lines(published / manifest_name, rebuild / manifest_name)
    same = differ = 0
    for checksum, name, _ in sums.read(sums_file):
        if checksum is None:
            raise ValueError(f"{sums_file} has a line that is no checksum and name: {name}")
        if held_sum(published / name) not in (None, checksum):
            lines.append(f"differs {name} (the published {name} is not the file that SHA256SUMS names: its "
                         "checksum is another)")
            differ += 1
        elif held_sum(rebuild / name) == checksum:
            lines.append(f"same {name}")
            same += 1
        else:
            lines += report(published, rebuild, name, kept)
            differ += 1
    lines.append(f"release: the verdict: {same} the same, {differ} differ")
    return lines, differ == 0


def main(argv):
    """The command: the verdict, or the usage."""
    if argv[:1] == ["--help"]:
        print(USAGE)
        return 0
    if len(argv) not in (4, 5) or any(word.startswith("-") for word in argv):
        print(USAGE, file=sys.stderr)
        return 2
    manifest_name, published, sums_file, rebuild = argv[0], Path(argv[1]), Path(argv[2]), Path(argv[3])
    try:
        lines, all_same = verdict(manifest_name, published, sums_file, rebuild, argv[4] if len(argv) == 5 else "")
    except (OSError, ValueError) as error:
        print(f"release: no verdict: {error}", file=sys.stderr)
        return 2
    print("\n".join(lines))
    return 0 if all_same else 1
