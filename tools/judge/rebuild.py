"""A rebuild's judgement of the release that it rebuilds, as tools/release --check says it:
whether the folder is one to rebuild, and the verdict, file for file.

  python3 -I -B tools/judge rebuild-published PUBLISHED VERSION SUMS

Refuses a folder PUBLISHED that is not a release of VERSION with its SHA256SUMS and the
manifest that they name, which it must list exactly with the rest of the release's files,
in its order; says where this machine's git or gzip is not the manifest's. Writes its
SHA256SUMS to the file SUMS as sha256sum -c reads it, line ends of CRLF taken as LF: the
rest of the rebuild reads that. Refuses with one line, release: REASON, and status 1.

  python3 -I -B tools/judge rebuild-verdict MANIFEST PUBLISHED SUMS REBUILD [KEPT]

Says of each file of PUBLISHED's SHA256SUMS, as the file SUMS gives it, whether it is in
hand (PUBLISHED holds it) and the same or not: a file in hand is the same where it is the
file that its SHA256SUMS line names and the rebuild is too, and otherwise differs, with a
report that says how (diffoscope's, of the one in hand and the rebuild's, beside the
rebuilt file as FILE.diffoscope.txt and .html, kept in the folder KEPT; without KEPT,
its first lines), and whether a fresh download would be good (the rebuild is what
SHA256SUMS names); of a file not in hand, only whether the rebuild is what SHA256SUMS
names. Then the records in hand that SHA256SUMS does not sum: each .buildinfo, held field
by field to the rebuild's but for what another build of the same bytes says otherwise (its
Build-Date; its Installed-Build-Depends, each held to the manifest instead; the machine's
cores and a rebuild's nocheck in its Environment), and the dates file, byte for byte. The
differences of the manifests MANIFEST (its name in both) come first, and the verdict last,
of the files in hand. Exits 1 when a file in hand differs, and 2, with no verdict, where
SUMS or a manifest cannot be read.
"""

import subprocess
import sys
from pathlib import Path

from judge import deb, manifest, sums, table, unpack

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


def report(mine, theirs, kept):
    """The lines under a file that differs of the report that says how: diffoscope's, on
    MINE (the one in hand) and THEIRS (the rebuild's), beside THEIRS, named in the folder
    KEPT, or, without KEPT, its first lines; or why there is none."""
    if not theirs.is_file():
        return ["    no report: the rebuild made none"]
    if mine.name.endswith(ARCHIVES):
        try:
            list(unpack.members(str(mine)))
        except unpack.Damaged as why:
            return [f"    no report: the one in hand is damaged: {why}"]
        except unpack.Unsafe as why:
            return [f"    no report: the one in hand does not unpack safely: {why}"]
    text = theirs.parent / f"{theirs.name}.diffoscope.txt"
    subprocess.run(["diffoscope", "--no-progress", "--text", str(text), "--html",
                    str(theirs.parent / f"{theirs.name}.diffoscope.html"), str(mine), str(theirs)],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    if kept:
        return [f"    diffoscope's report: {kept}/{theirs.name}.diffoscope.txt"]
    shown = text.read_text(errors="replace").splitlines()[:20] if text.is_file() else []
    return ["    the first lines of diffoscope's report:"] + [f"    {line}" for line in shown]


def summed_lines(published, name, checksum, rebuild, kept):
    """The lines of the file NAME of SHA256SUMS, whose line gives it CHECKSUM, and whether
    it is in hand and the same: in hand, it is judged as it is; not in hand, the rebuild's
    alone, which says only what a download of it would be."""
    mine, theirs = published / name, rebuild / name
    rebuilt_right = held_sum(theirs) == checksum
    if not mine.is_file():
        if rebuilt_right:
            return [f"same {name} (not in hand: the rebuild's is the file that SHA256SUMS names)"], False, True
        return [f"differs {name} (not in hand: the rebuild's is not the file that SHA256SUMS names)"], False, False
    held_right = held_sum(mine) == checksum
    if held_right and rebuilt_right:
        return [f"same {name} (in hand)"], True, True
    if held_right:
        why = "in hand, the file that SHA256SUMS names; the rebuild's is another"
    elif rebuilt_right:
        why = ("in hand, not the file that SHA256SUMS names, which the rebuild is: a fresh download of it will be "
               "good")
    else:
        why = "in hand, not the file that SHA256SUMS names, and neither is the rebuild's"
    return [f"differs {name} ({why})"] + report(mine, theirs, kept), True, False


# What a .buildinfo may say otherwise of the same build: when it was made, what its root
# held before (a rebuild's root holds every package of the manifest from the start), and,
# in its Environment, the machine's cores and whether the tests ran (a rebuild runs none).
OTHERWISE = {"Build-Date", "Installed-Build-Depends", "Environment"}


def environment_of(fields):
    """The Environment of a .buildinfo's FIELDS as a rebuild must give it too: the words
    parallel=N and nocheck left out, and a variable that holds nothing more with them (a
    rebuild's DEB_BUILD_PROFILES=nocheck, which a release with its tests has not)."""
    held = deb.environment(fields)
    for name in ("DEB_BUILD_OPTIONS", "DEB_BUILD_PROFILES"):
        if name in held:
            held[name] = " ".join(word for word in held[name].split()
                                  if word != "nocheck" and not word.startswith("parallel="))
            if not held[name]:
                del held[name]
    return held


def buildinfo_differences(mine, theirs, packages, root_arch):
    """The fields in which the .buildinfo MINE (in hand) is not the same build as THEIRS
    (the rebuild's): each but those of OTHERWISE, its Environment but for the machine's
    words, and its Installed-Build-Depends each the version of the manifest's PACKAGES
    (which names a package of the root's own architecture ROOT_ARCH with it or without)."""
    with open(mine, encoding="utf-8", errors="replace") as one, open(theirs, encoding="utf-8", errors="replace") as two:
        held, rebuilt = deb.fields_of(one), deb.fields_of(two)
    fields = [field for field in sorted(set(held) | set(rebuilt))
              if field not in OTHERWISE and held.get(field) != rebuilt.get(field)]
    if environment_of(held) != environment_of(rebuilt):
        fields.append("Environment")
    if deb.build_depends_against(held, packages, root_arch):
        fields.append("Installed-Build-Depends")
    return fields


def record_lines(published, rebuild, names, root):
    """The lines of the records that the release does not sum, each of NAMES in hand (a
    .buildinfo, held field by field to the rebuild's as buildinfo_differences says, with
    ROOT, the manifest's packages and the root's architecture, or the dates, byte for
    byte), and how many are the same and how many differ."""
    lines, same, differ = [], 0, 0
    for name in names:
        mine, theirs = published / name, rebuild / name
        if not mine.is_file():
            continue
        if not theirs.is_file():
            why = "the rebuild made none"
        elif name.endswith(".buildinfo"):
            fields = buildinfo_differences(mine, theirs, *root)
            why = f"its {', '.join(fields)} not the rebuild's" if fields else ""
        else:
            why = "not the rebuild's" if mine.read_bytes() != theirs.read_bytes() else ""
        if why:
            lines.append(f"differs {name} (in hand, {why})")
            differ += 1
        else:
            lines.append(f"same {name} (in hand)")
            same += 1
    return lines, same, differ


def verdict(manifest_name, published, sums_file, rebuild, kept):
    """The lines of the verdict, and whether every file in hand is the same."""
    lines = manifest_lines(published / manifest_name, rebuild / manifest_name)
    same = differ = away = away_right = 0
    for checksum, name, _ in sums.read(sums_file):
        if checksum is None:
            raise ValueError(f"{sums_file} has a line that is no checksum and name: {name}")
        said, in_hand, right = summed_lines(published, name, checksum, rebuild, kept)
        lines += said
        if not in_hand:
            away += 1
            away_right += right
        elif right:
            same += 1
        else:
            differ += 1
    names = table.Table(manifest_name.removeprefix("stairgen-").removesuffix(".manifest"))
    said, records_same, records_differ = record_lines(
        published, rebuild, [f"{name.removesuffix('.deb')}.buildinfo" for name in names.of_kind("deb")] + [names.dates],
        (manifest.packages(published / manifest_name), names.root_archs[0]))
    lines += said
    same, differ = same + records_same, differ + records_differ
    last = f"release: the verdict: {same} the same, {differ} differ"
    if away:
        last += (f", of the files in hand; of the {away} that SHA256SUMS lists and that are not in hand, the rebuild "
                 f"gives {away_right} as it names them")
    lines.append(last)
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
