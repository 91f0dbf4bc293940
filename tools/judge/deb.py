"""The Debian packages: each .deb, its .buildinfo, and the Debian builds' folder debian/."""

import hashlib
import io
import math
import os
import subprocess
import tarfile
from concurrent.futures import ThreadPoolExecutor

from judge import cage, elf, manifest, program, unpack
from judge.refusal import refuse, register
from judge.release import changed_lines, differences
from judge.sums import sha256
from judge.table import contents

register({
    "deb-not-its-name": "apt installs what the control says, whatever the name",
    "deb-not-in-changes": "the .deb that lintian judged and the .changes lists",
    "deb-control-unreadable": "a .deb without a readable control is none",
    "deb-control-members": "a maintainer script or a trigger more runs as root when installed",
    "deb-md5sums": "dpkg --verify and debsums hold the installed files to it",
    "deb-control": "a field more, a Depends say, changes what installing it does",
    "buildinfo-deb-link": "a link could point anywhere",
    "buildinfo-tainted": "a tainted build saw more than a clean root",
    "buildinfo-other-arch": "the build of this .deb, of its architecture",
    "buildinfo-not-its-deb": "the record of the very file published",
    "buildinfo-disagrees": "two records of one root must agree",
    "buildinfo-other-build-arch": "the build's machine is the release's root, of its first architecture",
    "buildinfo-environment": "a variable more, LD_PRELOAD say, changed the build",
    "buildinfo-not-in-changes": "the .buildinfo published is the very one of the build, which its .changes lists",
    "debian-missing": "the Debian builds' records are published beside the packages",
    "lintian": "the project's packages are lintian-clean at its level",
})


def fields_of(lines):
    """The fields of the Debian control paragraph LINES (a file or its lines), as
    python3-debian's deb822 reads them."""
    # Imported here, when a .deb or its records are read: it is a third of the checks'
    # start, which most other files' checks, and so most damage rows, do without.
    from debian import deb822  # pylint: disable=import-outside-toplevel
    return deb822.Deb822(lines)


def dpkg_deb(*words):
    """What dpkg-deb WORDS writes; None where it fails."""
    result = subprocess.run(["dpkg-deb", *words], capture_output=True, check=False)
    return result.stdout if result.returncode == 0 else None


def dpkg_deb_error(*words):
    """What dpkg-deb WORDS says of its failure, its first line; "" where it does not fail."""
    result = subprocess.run(["dpkg-deb", *words], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    said = result.stderr.decode(errors="replace").splitlines()
    return (said[0] if said else f"status {result.returncode}") if result.returncode else ""


def sum_line(path):
    """The sha256 checksum, the size and the name of the file PATH, as Debian's files list
    them."""
    return f"{sha256(path)} {os.path.getsize(path)} {path.name}"


def lists_sum(record, path):
    """Whether the Debian file RECORD (a .changes or a .buildinfo) gives the sha256
    checksum and size of the file PATH as it is."""
    if not record.is_file() or not path.is_file():
        return False
    with open(record, encoding="utf-8", errors="replace") as file:
        fields = fields_of(file)
    return sum_line(path) in [line.strip() for line in fields.get("Checksums-Sha256", "").splitlines()]


def control_paragraphs(path):
    """The paragraphs of the Debian control file PATH, each {field: "Field: value" with
    its continuation lines}."""
    paragraphs, fields, field = [], {}, None
    for line in path.read_text(encoding="utf-8").splitlines() + [""]:
        if not line:
            if fields:
                paragraphs.append(fields)
            fields, field = {}, None
        elif line[0] in " \t" and field:
            fields[field] += "\n" + line
        else:
            field = line.split(":", 1)[0]
            fields[field] = line
    return paragraphs


def installed_size(root):
    """The Installed-Size of the files in ROOT, as dpkg-gencontrol counts it: each file's
    KiB, rounded up, and one for each folder, the package's top and its DEBIAN among them."""
    size = 2
    for _, folders, files in os.walk(root):
        size += len(folders)
        size += sum(math.ceil(os.lstat(os.path.join(_, name)).st_size / 1024) for name in files)
    return size


def expected_control(release, tree, deb, root):
    """The control that DEB is built with from the tag, whose tree is TREE and whose files
    are unpacked in ROOT: the fields of the tag's debian/control and the Depends of its
    record, in dpkg's order."""
    paragraphs = control_paragraphs(tree / "debian" / "control")
    source, binary = paragraphs[0], paragraphs[1]
    table = release.table
    return "\n".join(field for field in [
        "Package: stairgen", f"Version: {release.version}", f"Architecture: {table.field(deb, 'arch')}",
        source.get("Maintainer", ""), f"Installed-Size: {installed_size(root)}",
        f"Depends: {table.field(deb, 'depends')}", source.get("Section", ""), source.get("Priority", ""),
        binary.get("Multi-Arch", ""), binary.get("Description", "")] if field).splitlines()


def control_members(deb, path):
    """The names of the control members of the .deb DEB at PATH, which is refused where
    they cannot be read (a .deb cut short, or its members out of order), in dpkg-deb's
    words."""
    archive = dpkg_deb("--ctrl-tarfile", str(path))
    try:
        if archive is None:
            raise tarfile.TarError(dpkg_deb_error("--ctrl-tarfile", str(path)))
        with tarfile.open(fileobj=io.BytesIO(archive), mode="r|") as members:
            return [name for name in (member.name.removeprefix("./") for member in members) if name not in ("", ".")]
    except tarfile.TarError as error:
        refuse("deb-control-unreadable", deb, f"its control members cannot be read: {error}")


def md5sums(root):
    """The md5sums of the files in ROOT, as dh_md5sums writes them."""
    names = sorted(os.path.relpath(os.path.join(top, name), root)
                   for top, _, files in os.walk(root) for name in files)
    lines = []
    for name in names:
        with open(os.path.join(root, name), "rb") as file:
            lines.append(f"{hashlib.md5(file.read()).hexdigest()}  {name}\n")
    return "".join(lines).encode()


def check(release, tag, deb):
    """Named for its own control's Package, Version and Architecture; the very file that
    its build's .changes lists, which lintian judged; control members and a control exactly
    those that the tag's debian/ gives (no maintainer script, no dependency more); its
    members exactly a .deb's, root's, with their modes; its documents the tag's; its
    program one of its architecture, with the protections of its Program field, which
    writes the forty files right, and nothing else (natively, or under its emulator)."""
    table = release.table
    path = release.path(deb)
    arch = table.field(deb, "arch")
    members = control_members(deb, path)
    control = (dpkg_deb("-f", str(path)) or b"").decode(errors="replace")
    fields = fields_of(control.splitlines())
    if [fields.get(name) for name in ("Package", "Version", "Architecture")] != ["stairgen", release.version, arch]:
        refuse("deb-not-its-name", deb, f"its control does not say Package: stairgen, Version: {release.version}, "
               f"Architecture: {arch}, as its name does")
    changes = f"debian/{deb.removesuffix('.deb')}.changes"
    if release.holds("debian") and not lists_sum(release.path(changes), path):
        refuse("deb-not-in-changes", deb, f"it is not the file that {changes} lists")
    wanted = contents("deb", "control")
    if sorted(members) != wanted:
        refuse("deb-control-members", deb, f"its control members are not exactly {' '.join(wanted)}: "
               + differences(members, wanted))
    root = release.work / deb
    root.mkdir()
    unpack.checked(release, deb, "deb", root)
    if dpkg_deb("-I", str(path), "md5sums") != md5sums(root):
        refuse("deb-md5sums", deb, "its md5sums does not give each of its files with its MD5 sum, as dh_md5sums "
               "writes it")
    tag.make(deb)
    tree = tag.tree
    tag.compare(deb, root, [
        ("usr/share/doc/stairgen/copyright", (tree / "debian" / "copyright").read_bytes(),
         f"debian/copyright of {release.tag}"),
        ("usr/share/doc/stairgen/NEWS.gz", (tree / "NEWS").read_bytes(), f"NEWS of {release.tag}"),
        ("usr/share/doc/stairgen/changelog.gz", (tree / "debian" / "changelog").read_bytes(),
         f"debian/changelog of {release.tag}"),
        ("usr/share/man/man1/stairgen.1.gz", (tag.made / "stairgen.1").read_bytes(),
         f"the manual page of {release.tag}")])
    binary = root / table.program_of(deb)
    elf.check(release, deb, binary, "its program", arch)
    run = program.emulator(release, deb)
    program.refuse_unless_right(release, deb, "its program", cage.Program(binary, tuple(run), system=True))
    # Last, since its Installed-Size counts the program too.
    lines = [f"it {what} {line}" for what, line in changed_lines(control.splitlines(),
                                                                 expected_control(release, tag.tree, deb, root))]
    if lines:
        refuse("deb-control", deb, "its control is not the one that debian/control of "
               f"{release.tag} and the build give: {'; '.join(lines[:4])}")


def taints(path):
    """The words of the Build-Tainted-By fields of the .buildinfo at PATH, every one of
    them: a field given twice hides no taint."""
    words, within = [], False
    for line in path.read_text(encoding="utf-8", errors="replace").splitlines():
        if line[:1] not in (" ", "\t"):
            within = line.startswith("Build-Tainted-By:")
            line = line.removeprefix("Build-Tainted-By:")
        if within:
            words += line.split()
    return " ".join(words)


# What the release's root gives a build's environment, which dpkg records: its options and
# profiles, the locale, and the changelog's time.
ENVIRONMENT = {"DEB_BUILD_OPTIONS", "DEB_BUILD_PROFILES", "LC_ALL", "SOURCE_DATE_EPOCH"}


def environment(fields):
    """A .buildinfo's Environment: {NAME: VALUE}, the quotes taken off."""
    held = {}
    for line in fields.get("Environment", "").splitlines():
        name, equals, value = line.strip().partition("=")
        if equals:
            held[name] = value.removeprefix('"').removesuffix('"')
    return held


def build_depends_against(fields, held, root_arch):
    """The first of the Installed-Build-Depends of a .buildinfo's FIELDS whose version is
    not the one of the manifest HELD (which names a package of the root's own architecture
    ROOT_ARCH with it or without), as (name, version, the manifest's or ""); None where
    each agrees."""
    for line in fields.get("Installed-Build-Depends", "").splitlines():
        line = line.strip().removesuffix(",")
        if not line:
            continue
        name = line.split(" ", 1)[0]
        version = line.split("(= ", 1)[-1].removesuffix(")")
        have = held.get(name) or held.get(f"{name}:{root_arch}", "")
        if have != version:
            return name, version, have
    return None


def check_buildinfo(release, buildinfo):
    """Built in a clean root, so without a taint, but for the one that a package
    cross-built for a machine that this one runs (its record names no emulator) has: dpkg
    says that its build could run what it built; of its .deb's architecture (and the
    source, for the build that made it too), with its checksum, and with the manifest's
    versions of what it was built with; built on the root's architecture, in the
    environment that the root gives; and the very file that its build's .changes lists."""
    table = release.table
    deb = buildinfo.removesuffix(".buildinfo") + ".deb"
    arch = table.field(deb, "arch")
    if release.path(deb).is_symlink():
        refuse("buildinfo-deb-link", buildinfo, f"its {deb} is a symbolic link, not a plain file")
    expected = "" if table.of_the_root(deb) or not table.runs_here(deb) else "can-execute-cross-built-programs"
    with open(release.path(buildinfo), encoding="utf-8", errors="replace") as file:
        fields = fields_of(file)
    tainted = taints(release.path(buildinfo))
    if tainted != expected:
        refuse("buildinfo-tainted", buildinfo, f"its build was tainted by {tainted or 'nothing'}, where a "
               f"clean root gives {expected or 'no taint'}")
    if [word for word in fields.get("Architecture", "").split() if word != "source"] != [arch]:
        refuse("buildinfo-other-arch", buildinfo, f"its Architecture is not its .deb's, {arch}")
    if release.holds(deb) and not lists_sum(release.path(buildinfo), release.path(deb)):
        refuse("buildinfo-not-its-deb", buildinfo, f"it does not give the checksum and size of {deb}")
    # Two records of one root: where both name a package, the same version, and the build
    # used no package that the root's record lacks.
    disagreeing = build_depends_against(fields, manifest.read(release.path(table.manifest)), table.root_archs[0])
    if disagreeing:
        name, version, have = disagreeing
        refuse("buildinfo-disagrees", buildinfo, "its Installed-Build-Depends do not agree with the manifest: "
               + (f"{name} {version}, the manifest {have}" if have else f"{name} {version}, which the "
                  "manifest lacks"))
    if fields.get("Build-Architecture") != table.root_archs[0]:
        refuse("buildinfo-other-build-arch", buildinfo,
               f"its Build-Architecture is {fields.get('Build-Architecture')}, not the release's root's, "
               f"{table.root_archs[0]}")
    held = environment(fields)
    more = sorted(set(held) - ENVIRONMENT)
    if more or held.get("LC_ALL") != "C.UTF-8":
        refuse("buildinfo-environment", buildinfo, "its Environment is not what the release's root gives: "
               + (f"it has {' '.join(more)}" if more else f"LC_ALL is {held.get('LC_ALL')}, not C.UTF-8"))
    changes = f"debian/{buildinfo.removesuffix('.buildinfo')}.changes"
    if release.holds("debian") and not lists_sum(release.path(changes), release.path(buildinfo)):
        refuse("buildinfo-not-in-changes", buildinfo, f"it is not the .buildinfo that {changes} lists")


def check_debian(release):
    """The .changes of each .deb and the source's .dsc, lintian silent on each, without the
    caller's settings; all of them judged at once, the first refusal in their order told."""
    files = [f"debian/{deb.removesuffix('.deb')}.changes" for deb in release.table.of_kind("deb")]
    files.append(f"debian/stairgen_{release.version}.dsc")
    for file in files:
        if not release.path(file).is_file():
            refuse("debian-missing", "debian", f"there is no {file}")

    def lintian(file):
        result = subprocess.run(["lintian", "--no-cfg", "-I", "-E", "--pedantic", str(release.path(file))],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False, env=release.environ())
        return [line for line in result.stdout.decode(errors="replace").splitlines()
                if "running with root privileges" not in line]

    with ThreadPoolExecutor() as pool:
        said = list(pool.map(lintian, files))
    for file, tags in zip(files, said):
        if tags:
            refuse("lintian", file, f"lintian: {' '.join(tags)} ")
