"""The Windows program's zip: its members, the tag's documents, and the program as Windows
reads it (tools/judge/pe.py): for its machine, with the protections of its Program field,
linked only to the system's own DLLs, with the release's version resource; and as a user
runs it, under Wine in the checks' cage."""

from judge import cage, pe, program, unpack
from judge.refusal import refuse, register

register({
    "exe-not-pe": "a Windows program is PE",
    "lacks-console": "a window would hide its messages",
    "exe-links-more": "a DLL that Windows does not ship is missing on the user's machine",
    "exe-no-version": "Windows shows the version in the program's properties",
    "lacks-dynamic-base": "its place in memory is random only with DYNAMIC_BASE",
    "lacks-high-entropy-va": "with HIGH_ENTROPY_VA, over the whole 64-bit range",
    "lacks-nx-compat": "NX_COMPAT keeps data from running as code",
})

# IMAGE_SUBSYSTEM_WINDOWS_CUI: started from a console, it runs in it.
CONSOLE = 3
DLLS = ["KERNEL32.dll", "msvcrt.dll"]


def check(release, tag, zip_name):
    """Its members exactly a zip download's, stored or deflated (tools/judge/unpack.py
    refuses other methods, which many unzip programs cannot open); its documents those that
    the tag gives: the license with Windows line ends and the manual as a web page; the
    program a Windows program for its machine, with the protections of its Program field
    (stripped, the system's ASLR, with high entropy, and no execution of data, and a
    console program, which a window would hide the messages of), linked only to the
    system's own DLLs, with the version resource of the release's version."""
    table = release.table
    machine = table.field(zip_name, "machine")
    traits = table.field(zip_name, "program").split()
    unpacked = release.work / zip_name
    unpacked.mkdir()
    unpack.checked(release, zip_name, "zip", unpacked)
    folder = unpacked / zip_name.removesuffix(".zip")
    tag.make(zip_name)
    tag.compare(zip_name, folder, [
        ("LICENSE.txt", (tag.made / "LICENSE.txt").read_bytes(),
         f"the project's LICENSE of {release.tag}, with Windows line ends"),
        ("stairgen.html", (tag.made / "stairgen.html").read_bytes(), f"the manual of {release.tag} as a web page")])
    try:
        facts = pe.Facts(folder / "stairgen.exe")
    except pe.NotPe:
        refuse("exe-not-pe", zip_name, "stairgen.exe is no Windows program")
    if str(facts.machine) != traits[1]:
        refuse("program-other-machine", zip_name, f"stairgen.exe is not a Windows program for {machine}")
    for protection in traits[2:]:
        if protection == "stripped":
            if any(section.startswith(".debug") for section in facts.sections):
                refuse("lacks-stripped", zip_name, "stairgen.exe is not stripped")
        elif protection == "console":
            if facts.subsystem != CONSOLE:
                refuse("lacks-console", zip_name, "stairgen.exe is not a console program")
        else:
            flag = protection.upper().replace("-", "_")
            if flag not in facts.flags:
                refuse(f"lacks-{protection}", zip_name, f"stairgen.exe lacks {flag}")
    if sorted(facts.dlls) != DLLS:
        refuse("exe-links-more", zip_name, "stairgen.exe links more than KERNEL32.dll and msvcrt.dll")
    # Loaded only when first called, and so missing only then: the build delay-loads none.
    if facts.delayed:
        refuse("exe-links-more", zip_name, f"stairgen.exe delay-loads {' '.join(facts.delayed)}, which its build "
               "does not")
    resource = [version for version in (facts.fixed_version, *facts.text_versions) if version]
    if resource != [f"{release.version}.0", release.version]:
        refuse("exe-no-version", zip_name, f"stairgen.exe has no version resource of {release.version} (it gives: "
               f"{' '.join(resource) or 'none'})")
    run(release, zip_name, folder / "stairgen.exe")


def run(release, zip_name, exe):
    """Refuses ZIP_NAME unless its program EXE, run as a user runs it, under Wine in the
    checks' cage, writes the forty files right."""
    words = program.emulator(release, zip_name)
    if release.wine is None:
        release.wine = cage.WinePrefix(release.work)
    caged = cage.Program(exe, tuple(words), system=True, prefix=release.wine.ready())
    # Its files are text as Windows writes it, each line ending in CR LF.
    program.refuse_unless_right(release, zip_name, "stairgen.exe under Wine", caged, "\r\n")
