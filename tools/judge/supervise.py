"""Runs one step of the release, COMMAND, and ends with it every process that it started.

  tools/libexec/supervise [--limit SECONDS] [--status FILE] COMMAND ...

COMMAND runs in a process group of its own, and this process is its children's subreaper:
whatever COMMAND starts and leaves behind, however it detaches, becomes a child of this
process when its parent ends, and so can be named exactly. When COMMAND ends, the
processes that it left are asked to end (SIGTERM) and, those still there after a while,
killed; when this process is asked to end (SIGTERM, SIGINT or SIGHUP), COMMAND's group is
asked first, and the rest follows the same way. Any signal that comes meanwhile changes
nothing: the ending goes on to its end. Only this process's own children are ever signalled
by their number, and a child's number cannot pass to another process before its parent
has reaped it, so no other process is ever signalled. Exits with COMMAND's status (128 and
the signal's number where a signal ended it), or 128 and the number of the signal that
asked this process to end. With --limit, a COMMAND that has not ended within SECONDS is
killed at once with all that it started, and the status is 124, as timeout(1) gives; a
program that is being judged gets no grace. With --status, that status is written to FILE
too, a line, as this process ends: a shell that starts it in the background and waits
for it much later cannot rely on its own record of it (tools/lib/facts.sh, ended).
"""

import ctypes
import os
import signal
import sys
import time

PR_SET_CHILD_SUBREAPER = 36
# As long as mmdebstrap may take to remove a root after SIGTERM.
GRACE_SECONDS = 60


ASKED_TO_END = {signal.SIGTERM, signal.SIGINT, signal.SIGHUP}


def children():
    """The numbers of this process's children, reaped or not."""
    parent, found = os.getpid(), []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat", "rb") as stat:
                    # The fields after the command's name, which is in parentheses.
                    fields = stat.read().rsplit(b")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == parent:
                found.append(int(entry))
    return found


def reap(command, status):
    """Reaps every child that has ended; returns COMMAND's status once it has one, and
    whether any child is left."""
    while True:
        try:
            pid, wait_status = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return status, False
        if pid == 0:
            return status, True
        if pid == command:
            status = os.waitstatus_to_exitcode(wait_status)
            status = 128 - status if status < 0 else status


def signal_child(pid, signum):
    """Sends SIGNUM to the child PID, which may have ended meanwhile."""
    try:
        os.kill(pid, signum)
    except ProcessLookupError:
        pass


def end_all(command, status, grace=GRACE_SECONDS):
    """Asks every child to end, those that come later too, then kills the ones left."""
    asked = set()
    deadline = time.monotonic() + grace
    left = True
    while left and time.monotonic() < deadline:
        for pid in children():
            if pid not in asked:
                asked.add(pid)
                signal_child(pid, signal.SIGTERM)
        status, left = reap(command, status)
        # A while for those left to end: none where none is left, as a rule.
        if left:
            time.sleep(0.05)
    while left:
        for pid in children():
            signal_child(pid, signal.SIGKILL)
        status, left = reap(command, status)
        if left:
            time.sleep(0.05)
    return status


USAGE = "usage: tools/libexec/supervise [--limit SECONDS] [--status FILE] COMMAND ..."


def main(argv):
    """The command: runs COMMAND as the options say, or prints the usage."""
    if argv[:1] == ["--help"]:
        print(USAGE)
        return 0
    limit = None
    status_file = None
    while argv[:1] in (["--limit"], ["--status"]):
        option, value, argv = argv[0], (argv[1:2] or [None])[0], argv[2:]
        if option == "--status":
            if value is None:
                print(f"{USAGE}: --status takes FILE", file=sys.stderr)
                return 2
            status_file = value
        else:
            try:
                limit = float(value)
            except (TypeError, ValueError):
                limit = -1.0
            if limit <= 0:
                print(f"{USAGE}: --limit takes a number of seconds", file=sys.stderr)
                return 2
    if not argv or argv[0].startswith("-"):
        print(USAGE + (f": unknown option {argv[0]}" if argv else ""), file=sys.stderr)
        return 2
    status = supervise(argv, limit)
    if status_file is not None:
        try:
            with open(status_file, "w", encoding="ascii") as out:
                out.write(f"{status}\n")
        except OSError as error:
            print(f"supervise: cannot write {status_file}: {error.strerror}", file=sys.stderr)
            return 1
    return status


def supervise(argv, limit):
    """Runs COMMAND (ARGV), and ends all that it started; returns the status to exit with."""
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("supervise: cannot become a subreaper", file=sys.stderr)
        return 1
    # The signals are never handled, only waited for: blocked, they stay pending until
    # asked for, and one that comes while the processes are ended changes nothing.
    waited = ASKED_TO_END | {signal.SIGCHLD}
    signal.pthread_sigmask(signal.SIG_BLOCK, waited)
    command = os.fork()
    if command == 0:
        try:
            os.setpgid(0, 0)
            # Python ignores SIGPIPE and SIGXFSZ; a program started from here must not.
            signal.signal(signal.SIGPIPE, signal.SIG_DFL)
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
            signal.pthread_sigmask(signal.SIG_SETMASK, [])
            os.execvp(argv[0], argv)
        except OSError as error:
            print(f"supervise: {argv[0]}: {error.strerror}", file=sys.stderr)
        os._exit(127)  # pylint: disable=protected-access  # a forked child ends so
    try:
        os.setpgid(command, command)
    except OSError:
        pass
    stopped = None
    deadline = None if limit is None else time.monotonic() + limit
    status, _ = reap(command, None)
    while status is None:
        if deadline is None:
            signum = signal.sigwaitinfo(waited).si_signo
        else:
            got = signal.sigtimedwait(waited, max(0.0, deadline - time.monotonic()))
            if got is None:
                # Killed unreaped: its group's number is still its own.
                try:
                    os.killpg(command, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                end_all(command, status, grace=0)
                return 124
            signum = got.si_signo
        if signum in ASKED_TO_END:
            stopped = signum
            # COMMAND is unreaped: its number, and so its group's, is still its own.
            try:
                os.killpg(command, signal.SIGTERM)
            except ProcessLookupError:
                pass
            break
        status, _ = reap(command, status)
    status = end_all(command, status)
    return 128 + stopped if stopped is not None else status
