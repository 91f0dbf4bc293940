"""The judgement of a program as a user meets stairgen: run in a new folder of its own,
it writes the forty files and nothing else.

  tools/writes-forty DIR COMMAND ...

COMMAND runs twice, each time in a new folder of its own inside the folder DIR, which is
watched: once with no argument and nothing on standard input, once with arguments and
text on standard input, which the program must ignore. Each time it must end within ten
seconds (then it is killed, with all that it started: tools/supervise), with status 0 and
no output, having written into its folder exactly stairgen's forty files, each byte for
byte as tests/known_counts.txt says (the case's number in .K.in, its count in .K.out, each
with a line feed), each a plain file of the mode that the umask gives, and nothing into
DIR outside its folder. Where it did not, prints what it saw and exits 1. CI runs the
built and installed programs through this, and the release's checks the program of every
Linux download.

A word @RUN@ in COMMAND stands for the name of the run's folder in DIR, so that COMMAND
can enter it however it runs the program (env --chdir=DIR/@RUN@, unshare --wd=/@RUN@).
"""

import os
import stat
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from judge import table
from judge.refusal import refuse, register

USAGE = "usage: tools/writes-forty DIR COMMAND ..."
LIMIT = 10
SUPERVISE = [sys.executable, "-I", "-B", str(Path(__file__).resolve().parent), "supervise"]
# What a user types after the program's name, and on its standard input, for the second run.
GIVEN = (["--help", "-x", "5", ""], b"20\n")


def od_c(data):
    """DATA as od -An -c shows it, its blanks squeezed: each byte itself or its escape."""
    escapes = {0: "\\0", 7: "\\a", 8: "\\b", 9: "\\t", 10: "\\n", 11: "\\v", 12: "\\f", 13: "\\r"}
    lines = []
    for start in range(0, len(data), 16):
        shown = [escapes.get(byte) or (chr(byte) if 32 <= byte < 127 else f"{byte:03o}")
                 for byte in data[start:start + 16]]
        lines.append(" " + " ".join(shown))
    return "\n".join(lines)


def names_in(folder):
    """The names in FOLDER, sorted."""
    return sorted(os.listdir(folder))


def judge_run(folder, run, name, given, command):
    """Runs COMMAND once in the new folder RUN of FOLDER, as the run NAME (a prefix of the
    reasons), GIVEN its arguments and standard input; returns what is wrong, or ""."""
    forty = table.forty()
    wanted = sorted(file for file, _ in forty)
    mode = 0o666 & ~current_umask()
    arguments, text = given
    words = [word.replace("@RUN@", run) for word in command]
    os.mkdir(os.path.join(folder, run))
    start = time.monotonic()
    result = subprocess.run(SUPERVISE + ["--limit", str(LIMIT)] + words + arguments, input=text,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False,
                            env=dict(os.environ, LC_ALL="C"))
    status = result.returncode if result.returncode >= 0 else 128 - result.returncode
    output = result.stdout.decode(errors="replace")
    if status == 124 and time.monotonic() - start >= LIMIT:
        return f"{name}it did not end within {LIMIT} s, and was killed"
    where = os.path.join(folder, run)
    found = names_in(where)
    if status != 0 or output or found != wanted:
        extra = " ".join([file for file in found if file not in wanted][:3])
        return (f"{name}exit status {status}, {len(found)} files{f' ({extra} not among the forty)' if extra else ''}, "
                f"console output: {output[:300]}")
    return judge_files(where, name, forty, mode)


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
                    shown = od_c(held.read(40))[:80].rstrip("\n")
            except OSError:
                shown = ""
            return f"{name}exit status 0, 40 files, {file} is not right (it holds: {shown})"
        if not stat.S_ISREG(facts.st_mode):
            return f"{name}{file} is not a plain file"
        if stat.S_IMODE(facts.st_mode) != mode:
            return f"{name}{file} has the mode {stat.S_IMODE(facts.st_mode):04o}, not {mode:04o}, which the umask gives"
    return ""


def current_umask():
    """This process's umask, unchanged."""
    mask = os.umask(0o022)
    os.umask(mask)
    return mask


def judge(folder, command):
    """What is wrong with COMMAND's runs in FOLDER, or ""."""
    before = set(names_in(folder))
    why = judge_run(folder, "run.plain", "", ([], b""), command)
    if not why:
        why = judge_run(folder, "run.given", "given arguments and standard input: ", GIVEN, command)
    if not why:
        outside = [name for name in names_in(folder) if name not in before and name not in ("run.plain", "run.given")]
        if outside:
            why = f"it wrote outside its folder: {' '.join(outside[:3])}"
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
        why = judge(argv[0], argv[1:])
    except ValueError as error:
        print(error, file=sys.stderr)
        return 2
    if why:
        print(why)
        return 1
    return 0


register({"program-writes-wrong": "the program as its users meet it"})


def refuse_unless_right(release, name, what, command, folder=None):
    """Refuses the download NAME unless COMMAND, run in the folder FOLDER (a new one in the
    checks' folder where none is given, for @DIR@ in COMMAND), writes the forty files
    right; WHAT names the program in the reason."""
    folder = folder or tempfile.mkdtemp(dir=release.work)
    why = judge(folder, [word.replace("@DIR@", folder) for word in command])
    if why:
        refuse("program-writes-wrong", name, f"{what}: {why}")
