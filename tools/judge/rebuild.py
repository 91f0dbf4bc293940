"""The verdict of a rebuild: whether it gave, file for file, the bytes of the published
release, as tools/release --check says it.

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

from judge import manifest, sums, unpack

USAGE = "usage: python3 -I -B tools/judge rebuild-verdict MANIFEST PUBLISHED SUMS REBUILD [KEPT]"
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
    for checksum, name in sums.read(sums_file):
        name = name.removeprefix("*")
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
