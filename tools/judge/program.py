"""The judgement of a program as a user meets stairgen: run in a new folder of its own,
it writes the forty files and nothing else.

  tools/libexec/writes-forty DIR COMMAND ...

COMMAND runs once for each of SETTINGS, the ways that users run it (below), each time in
a folder of its own inside the folder DIR, which is watched. Each time it must end within
ten seconds (then it is killed, with all that it started: tools/libexec/supervise), with status 0
and no output, having written into its folder exactly stairgen's forty files, each byte
for byte as tests/known_counts.txt says (the case's number in .K.in, its count in .K.out,
each with a line feed), each a plain file of the mode that the umask gives, and the tree
around its folder (DIR, and a sibling folder with a file) unchanged. Where it did not,
prints what it saw and exits 1. CI runs the built and installed programs through this.

A word @RUN@ in COMMAND stands for the name of the run's folder in DIR, so that COMMAND
can enter it however it runs the program (env --chdir=DIR/@RUN@).

The release's checks judge the program of every Linux download so too, in a cage
(tools/judge/cage.py), as the user nobody, and once more on the oldest CPU of its
architecture where its record names one (CPU), under qemu-user's -cpu: which catches an
instruction that qemu knows to be later than that CPU (say, AVX2 on x86-64), not each one.
"""

import os
import pty
import shutil
import select
import stat
import subprocess
import sys
import time
import typing
from pathlib import Path

from judge import cage, table
from judge.refusal import refuse, register

USAGE = "usage: tools/libexec/writes-forty DIR COMMAND ..."
LIMIT = 10
register({
    "program-writes-wrong": "the program as its users meet it",
    "emulator-names-nothing": "the checks cannot run the program otherwise",
})

# qemu-user's name of each machine that its own differs from.
QEMU_MACHINES = {"i686": "i386"}
# What ends a program outside a cage, with all that it started, at the time limit.
SUPERVISE = [sys.executable, "-I", "-B", str(Path(__file__).resolve().parent), "supervise"]


class Setting(typing.NamedTuple):
    """One way that a user runs the program: the folder of the run (a new one, or, AGAIN,
    an earlier run's, over its forty files), the words of its reasons, its arguments, its
    standard input (bytes on a pipe, "null" or "terminal", which its standard output and
    error are too), its umask, and its environment's TZ, LANG and HOME (None: unset)."""

    run: str
    name: str
    arguments: list
    stdin: typing.Any
    umask: int
    place: typing.Optional[tuple]
    again: bool = False


# As users meet it: with each form of argument that they type, text or nothing on
# standard input, from a terminal, with the umasks of a shared and of a private machine,
# with and without a time zone, a language and a home, and once more over its own files.
USER = ("Pacific/Chatham", "de_DE.UTF-8", "/nonexistent-home")
SETTINGS = [
    Setting("run.plain", "", [], b"", 0o022, None),
    Setting("run.given", "given arguments and standard input: ", ["--help", "-x", "5", ""], b"20\n", 0o022, USER),
    Setting("run.terminal", "at a terminal, given --help, with umask 077 and a user's TZ, LANG and HOME: ",
            ["--help"], "terminal", 0o077, USER),
    Setting("run.plain", "run again over its forty files, given 5, with TZ, LANG and HOME unset: ", ["5"], "null",
            0o022, None, again=True),
    Setting("run.dash", "given -x: ", ["-x"], "null", 0o022, USER),
    Setting("run.empty", "given an empty argument: ", [""], "null", 0o077, None),
]


def od_c(data):
    """DATA as od -An -c shows it, its blanks squeezed and its lines joined: each byte
    itself or its escape."""
    escapes = {0: "\\0", 7: "\\a", 8: "\\b", 9: "\\t", 10: "\\n", 11: "\\v", 12: "\\f", 13: "\\r"}
    lines = []
    for start in range(0, len(data), 16):
        shown = [escapes.get(byte) or (chr(byte) if 32 <= byte < 127 else f"{byte:03o}")
                 for byte in data[start:start + 16]]
        lines.append(" " + " ".join(shown))
    # One line, as a refusal is.
    return "".join(lines)


def names_in(folder):
    """The names in FOLDER, sorted."""
    return sorted(os.listdir(folder))


def placed(place):
    """What a run's environment says of where it is: LC_ALL=C, and TZ, LANG and HOME as
    PLACE gives them, or none of them."""
    return {"LC_ALL": "C", **dict(zip(("TZ", "LANG", "HOME"), place or ()))}


def environment(place):
    """The environment of a run: this one's, but for what placed(PLACE) says instead."""
    env = {key: value for key, value in os.environ.items() if key not in ("TZ", "LANG", "HOME", "LC_ALL")}
    env.update(placed(place))
    return env


def ended(process, caged):
    """Kills PROCESS, a cage's (with all in it: cage.end) or supervise's, and reaps it."""
    if caged:
        cage.end(process)
    else:
        process.kill()
        process.wait()


def waited(process, caged, wait):
    """What WAIT() gives, or None where the time limit passed; either way, or where the
    checks are asked to end meanwhile (a signal, Ctrl-C), PROCESS has not outlived it."""
    try:
        return wait()
    except subprocess.TimeoutExpired:
        ended(process, caged)
        return None
    except BaseException:
        ended(process, caged)
        raise


def started(words, env, setting, caged=False):
    """WORDS run as SETTING says, in the environment ENV, under supervise, or, CAGED, in a
    cage, which ends with all that they started; returns the status and what they said.
    Either way, what has not ended within the time limit is killed, with the status 124."""
    if not caged:
        words = SUPERVISE + ["--limit", str(LIMIT)] + words
    words = words + setting.arguments
    # The cage's limit: killed, its namespace ends, and all in it with it.
    limit = LIMIT if caged else None
    if setting.stdin == "terminal":
        main_end, side = pty.openpty()
        try:
            # pylint: disable-next=consider-using-with  # waited for below, or ended with its cage
            process = subprocess.Popen(words, stdin=side, stdout=side, stderr=side, env=env, umask=setting.umask)
        finally:
            os.close(side)
        status = waited(process, caged, lambda: process.wait(timeout=limit))
        said = b""
        while select.select([main_end], [], [], 0)[0]:
            try:
                chunk = os.read(main_end, 4096)
            except OSError:
                break
            if not chunk:
                break
            said += chunk
        os.close(main_end)
        return (124, b"") if status is None else (status, said)
    with subprocess.Popen(words, stdin=subprocess.DEVNULL if setting.stdin == "null" else subprocess.PIPE,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env,
                          umask=setting.umask) as process:
        given = None if setting.stdin == "null" else setting.stdin
        said = waited(process, caged, lambda: process.communicate(given, timeout=limit))
        return (124, b"") if said is None else (process.returncode, said[0])


def judge_run(folder, setting, runner, forty):
    """Runs the program once as SETTING says, in its folder of FOLDER, there already, where
    it must write FORTY (name, bytes), with the words and environment that RUNNER gives for
    SETTING, and whether they run in a cage; returns what is wrong, or ""."""
    wanted = sorted(file for file, _ in forty)
    mode = 0o666 & ~setting.umask
    name = setting.name
    where = os.path.join(folder, setting.run)
    start = time.monotonic()
    words, env, *caged = runner(setting)
    status, said = started(words, env, setting, *caged)
    status = status if status >= 0 else 128 - status
    output = said.decode(errors="replace")
    if status == 124 and time.monotonic() - start >= LIMIT:
        return f"{name}it did not end within {LIMIT} s, and was killed"
    found = names_in(where)
    if status != 0 or output or found != wanted:
        extra = " ".join([file for file in found if file not in wanted][:3])
        # On the refusal's one line: its line ends shown as escapes.
        shown_output = output[:300].replace("\r", "\\r").replace("\n", "\\n")
        return (f"{name}exit status {status}, {len(found)} files{f' ({extra} not among the forty)' if extra else ''}, "
                f"console output: {shown_output}")
    return judge_files(where, name, forty, mode)


def snapshot(folder, runs):
    """The tree of FOLDER but the insides of its RUNS' folders: {path: (mode, bytes)}."""
    held = {}
    for top, folders, files in os.walk(folder):
        inside = os.path.relpath(top, folder)
        if inside.split(os.sep)[0] in runs:
            folders[:] = []
            files = []
        for entry in folders + files:
            path = os.path.join(top, entry)
            facts = os.lstat(path)
            data = None
            if stat.S_ISREG(facts.st_mode):
                with open(path, "rb") as file:
                    data = file.read()
            held[os.path.relpath(path, folder)] = (facts.st_mode, data)
    held["."] = (os.lstat(folder).st_mode, None)
    return held


def judge_files(where, name, forty, mode):
    """What is wrong with the forty files in the folder WHERE, each of FORTY (name, bytes)
    a plain file of MODE holding its bytes, for the run NAME; or ""."""
    for file, content in forty:
        path = os.path.join(where, file)
        facts = os.lstat(path)
        # A fifo would keep a reader waiting for a writer for ever.
        if stat.S_ISFIFO(facts.st_mode):
            return f"{name}{file} is not a plain file"
        try:
            with open(path, "rb") as held:
                right = held.read(len(content) + 1) == content
        except OSError:
            right = False
        if not right:
            try:
                with open(path, "rb") as held:
                    shown = od_c(held.read(40))[:80]
            except OSError:
                shown = ""
            return f"{name}exit status 0, 40 files, {file} is not right (it holds: {shown})"
        if not stat.S_ISREG(facts.st_mode):
            return f"{name}{file} is not a plain file"
        if stat.S_IMODE(facts.st_mode) != mode:
            return f"{name}{file} has the mode {stat.S_IMODE(facts.st_mode):04o}, not {mode:04o}, which the umask gives"
    return ""


def judge(folder, runner, settings=tuple(SETTINGS), own=lambda path: None, line_end="\n"):
    """What is wrong with the program's runs in FOLDER, or "": each of SETTINGS, run with
    the words and environment that RUNNER gives for it, and the tree around their folders,
    a sibling folder's file among it, unchanged byte for byte and mode for mode, but for the
    runs' folders that it gains. OWN makes a run's folder and its files the program's;
    each line of the forty ends in LINE_END."""
    forty = table.forty(line_end)
    runs = {setting.run for setting in settings}
    sibling = os.path.join(folder, "sibling")
    os.makedirs(sibling, exist_ok=True)
    with open(os.path.join(sibling, "file"), "wb") as file:
        file.write(b"a user's\n")
    # All of it the user's, as a user's own folders are: what the program may harm.
    for path in (folder, sibling, os.path.join(sibling, "file")):
        own(path)
    before = snapshot(folder, runs)
    why = ""
    for setting in settings:
        if not setting.again:
            # A run's own folder comes, of the mode that it is made with, which stays.
            os.mkdir(os.path.join(folder, setting.run))
            own(os.path.join(folder, setting.run))
            before[setting.run] = (os.lstat(os.path.join(folder, setting.run)).st_mode, None)
        else:
            # Its files made stale, and longer, so that a run that writes nothing, or writes
            # without truncating, is seen.
            for file, _ in forty:
                with open(os.path.join(folder, setting.run, file), "wb") as held:
                    held.write(b"stale, from an earlier run\n")
                own(os.path.join(folder, setting.run, file))
        why = judge_run(folder, setting, runner, forty)
        if why:
            break
        around = snapshot(folder, runs)
        outside = sorted(path for path in set(before) | set(around) if before.get(path) != around.get(path))
        if outside:
            why = f"it wrote outside its folder: {' '.join(outside[:3])}"
            break
    return why


def main(argv):
    """The command: judges COMMAND in DIR, or prints the usage."""
    if argv[:1] == ["--help"]:
        print(USAGE)
        return 0
    if len(argv) < 2 or argv[0].startswith("-"):
        print(USAGE + (f": unknown option {argv[0]}" if argv and argv[0].startswith("-") else ""), file=sys.stderr)
        return 2
    if not os.path.isdir(argv[0]):
        print(f"{USAGE}: {argv[0]} is not a folder", file=sys.stderr)
        return 2
    try:
        command = argv[1:]
        why = judge(argv[0], lambda setting: ([word.replace("@RUN@", setting.run) for word in command],
                                              environment(setting.place)))
    except ValueError as error:
        print(error, file=sys.stderr)
        return 2
    if why:
        print(why)
        return 1
    return 0


def emulator(release, name):
    """The words that run the program of the download NAME on this machine, [] where it
    runs as it is; refuses NAME where its emulator file names no command."""
    try:
        return release.table.emulator(name)
    except ValueError as error:
        refuse("emulator-names-nothing", name, str(error))


def refuse_unless_right(release, name, what, caged, line_end="\n"):
    """Refuses the download NAME unless the cage.Program CAGED, run in a cage
    (tools/judge/cage.py), writes the forty files right in each setting, each line ending
    in LINE_END, and on the oldest CPU of its architecture where its record names one;
    WHAT names the program in the reason."""
    tree = cage.folder(release.work)
    emulators = {setting.run: list(caged.emulator) for setting in SETTINGS}
    settings = list(SETTINGS)
    cpu = release.table.field(name, "cpu")
    if cpu:
        machine = release.table.field(name, "machine")
        qemu = list(caged.emulator) or [f"qemu-{QEMU_MACHINES.get(machine, machine)}-static"]
        emulators["run.cpu"] = [qemu[0], "-cpu", cpu, *qemu[1:]]
        settings.append(Setting("run.cpu", f"on the oldest CPU of its architecture ({cpu}, under qemu-user): ", [],
                                "null", 0o022, None))
    for words in emulators.values():
        if words:
            words[0] = shutil.which(words[0]) or words[0]

    def runner(setting):
        program = caged._replace(emulator=tuple(emulators[setting.run]))
        return cage.words(tree, setting.run, program, placed(setting.place)), environment(None), True

    why = judge(tree, runner, settings, cage.own, line_end)
    if why:
        refuse("program-writes-wrong", name, f"{what}: {why}")
