"""The cage that every program of a download runs in when the checks judge it: bubblewrap,
started as the user nobody where the checks run as root (setpriv), in namespaces of its own
(user, mount, PID, network, IPC, UTS, cgroup), so that it meets only what a user's program
needs and can harm nothing but its own folder.

Inside, the program sees its folder in a tree of the checks' own, with its parent and a
sibling, the only place that it can write to (where the checks see afterwards what it did
outside its folder, as a user's parent folder would show it); itself and its emulator,
read-only; and, for a .deb's program, which needs the system's C library, the system
read-only with a /proc and a /dev of its own and empty, read-only /tmp, /home, /root and
/run, the caller's HOME and TMPDIR among them; for a static program, nothing more (an empty
root). A Windows program runs under Wine so, with a prefix of the checks' own and a /tmp
of its own, writable, for Wine's server. Its environment is only what the run gives. When
the program ends, or is killed at the time limit, the PID namespace ends with it, and
whatever it left running dies then.

bubblewrap, and not unshare with setpriv: its mounts are made inside the new user
namespace, so it needs no privilege and works alike for root and for an ordinary caller, and
it ties the namespace's life to the program's. For an ordinary caller, who cannot become
another user, the program runs as the caller outside the namespace (nobody inside it); what
guards the caller then is that nothing of theirs is writable or readable in the cage.
"""

import os
import pwd
import shutil
import signal
import subprocess
import typing
from pathlib import Path

INSIDE = Path("/tmp/stairgen-cage")
# Where root's bubblewrap binds the checks' folders for nobody's: /run, which nobody's cage
# hides with its own.
REACHED = Path("/run/stairgen-cage")
PATH = "/usr/bin:/bin"


def nobody():
    """The user and group numbers that the program runs as, where the checks run as root;
    None for an ordinary caller, whose own the program's are."""
    if os.geteuid() != 0:
        return None
    entry = pwd.getpwnam("nobody")
    return entry.pw_uid, entry.pw_gid


def folder(work):
    """A new folder in WORK for a cage's tree."""
    made = Path(work) / f"cage-{len(list(Path(work).glob('cage-*')))}"
    made.mkdir(mode=0o755)
    os.chmod(made, 0o755)
    return made


def children_of(pid):
    """The numbers of the children of the process PID."""
    found = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children", encoding="ascii") as listed:
                found += [int(word) for word in listed.read().split()]
    except OSError:
        pass
    return found


def end(process):
    """Kills the cage whose command runs as PROCESS (a subprocess.Popen), with all that is
    in it, and reaps it. As root, nobody's bubblewrap first, the child of root's, which
    killed alone would leave it running (the change of user clears the signal that a
    parent's death sends): by a pidfd, taken while it is still that child, so that no
    other process that got its number can be signalled. Its namespace, and all in it, ends
    with it."""
    if nobody() is not None:
        for pid in children_of(process.pid):
            try:
                handle = os.pidfd_open(pid)
            except OSError:
                continue
            try:
                if pid in children_of(process.pid):
                    signal.pidfd_send_signal(handle, signal.SIGKILL)
            finally:
                os.close(handle)
    process.kill()
    process.wait()


def own(path):
    """Makes PATH the program's own, as a user's folder and files are: nobody's where the
    checks run as root."""
    ids = nobody()
    if ids:
        os.chown(path, *ids)


class Program(typing.NamedTuple):
    """A program to run in a cage: its PATH, the words of its emulator where it has one
    (the first a path too), whether it needs the system (a dynamic program, or Wine) or
    runs in an empty root (a static one), and the Wine PREFIX that a Windows program runs
    with: a folder of the checks', writable, with a /tmp of the cage's own, writable too,
    where Wine's server keeps its socket."""

    path: Path
    emulator: tuple = ()
    system: bool = False
    prefix: typing.Optional[Path] = None


def words(tree, run, program, environment=None):
    """The command that runs the Program PROGRAM in the cage of the folder TREE, in TREE's
    folder RUN, with the environment ENVIRONMENT (a dict) and nothing else."""
    ids = nobody()
    command = []
    # As root, the folders of the checks (in a TMPDIR that may be closed to others) are
    # bound first where nobody reaches them, in a mount namespace of their own, whence
    # nobody's cage takes them. Killed, root's bubblewrap does not end nobody's: end()
    # kills a cage.
    name = Path(program.path).name
    sources = {"work": tree, name: program.path}
    if program.prefix:
        sources["prefix"] = program.prefix
    if ids:
        command += ["bwrap", "--ro-bind", "/", "/", "--bind", "/proc", "/proc", "--dev-bind", "/dev", "/dev",
                    "--tmpfs", str(REACHED.parent), "--perms", "0755", "--dir", str(REACHED)]
        for source, path in sources.items():
            command += ["--bind" if source != name else "--ro-bind", str(path), str(REACHED / source)]
        sources = {source: REACHED / source for source in sources}
        command += ["--cap-drop", "ALL", "--cap-add", "CAP_SETUID", "--cap-add", "CAP_SETGID", "--die-with-parent",
                    "--", "setpriv", f"--reuid={ids[0]}", f"--regid={ids[1]}", "--clear-groups", "--inh-caps=-all",
                    "--ambient-caps=-all"]
    command += ["bwrap", "--unshare-all", "--unshare-user", "--disable-userns", "--uid", "65534", "--gid", "65534",
                "--die-with-parent", "--new-session", "--clearenv"]
    environment = {"PATH": PATH, **(environment or {})}
    if program.prefix:
        environment["WINEPREFIX"] = str(INSIDE / "prefix")
        # Wine's fonts' cache, made once in the prefix: where the system has none made yet
        # (a fresh machine), fontconfig would say on every run that it can write none.
        environment["XDG_CACHE_HOME"] = str(INSIDE / "prefix" / "cache")
    for key, value in sorted(environment.items()):
        command += ["--setenv", key, value]
    hidden = []
    if program.system:
        command += ["--ro-bind", "/", "/", "--proc", "/proc", "--dev", "/dev"]
        hidden = ["/tmp", "/var/tmp", "/home", "/root", "/run"]
        # Not the root itself, which a HOME of / would hide.
        hidden += [os.environ[key] for key in ("HOME", "TMPDIR")
                   if os.path.isdir(os.environ.get(key, "")) and os.path.realpath(os.environ[key]) != "/"]
        hidden = sorted(set(hidden), key=len)
        for place in hidden:
            command += ["--tmpfs", place]
    inside = INSIDE / "work"
    command += ["--bind", str(sources["work"]), str(inside)]
    if program.prefix:
        command += ["--bind", str(sources["prefix"]), str(INSIDE / "prefix")]
        hidden.remove("/tmp")
    # By its own name: Wine runs a program by its .exe.
    inside_program = INSIDE / name
    command += ["--ro-bind", str(sources[name]), str(inside_program)]
    emulated = []
    if program.emulator:
        emulated = [str(INSIDE / os.path.basename(program.emulator[0])), *program.emulator[1:]]
        command += ["--ro-bind", program.emulator[0], emulated[0]]
    for place in hidden:
        command += ["--remount-ro", place]
    command += ["--remount-ro", "/", "--chdir", str(inside / run), "--", *emulated, str(inside_program)]
    return command


class WinePrefix:
    """A new Wine prefix in the folder WORK, begun at once in the background (Wine takes
    seconds to make one, waiting more than working) and made in a cage as the programs
    that run with it run, whose own it is (Wine refuses another user's prefix)."""

    def __init__(self, work):
        tree = folder(work)
        self.path = tree / "prefix"
        self.path.mkdir()
        own(self.path)
        boot = Program(Path(shutil.which("wineboot") or "/usr/bin/wineboot"), system=True, prefix=self.path)
        environment = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}
        command = words(tree, ".", boot, environment) + ["--init"]
        # pylint: disable-next=consider-using-with  # it runs beside the checks, ended by ready or end
        self.boot = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)

    def ready(self):
        """The prefix's path, once Wine has made it."""
        try:
            self.boot.wait(timeout=120)
        except subprocess.TimeoutExpired:
            self.end()
        return self.path

    def end(self):
        """Ends the making, where it goes on, with all that it started."""
        if self.boot.poll() is None:
            end(self.boot)
