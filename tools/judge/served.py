"""The checks of many requests, each run as tools/release-checks runs them, by one process
that has started Python and loaded the checks once: the damage table's rows, each of
which asks for the checks of one file, would spend most of their time in that start.

  tools/libexec/checks-server REQUESTS

Reads the fifo REQUESTS, a request a line, its words parted by tabs:

  ANSWER OUTPUT ARGUMENT ...

and, for each, forks a child that runs the checks with the ARGUMENTs of tools/release-checks,
their standard output and error written to the file OUTPUT, and writes their exit status,
a line, to the fifo ANSWER, which the requester holds open. The child is what a run of
tools/release-checks would be: this process does nothing in Python but read and fork, its
environment is the one that tools/release-checks gives (tools/libexec/checks-server starts
it there), and the signals are as Python leaves them. Ends when no one holds REQUESTS open
to write to it any longer, once every child has ended.
"""

import os
import signal
import sys
import traceback

from judge import checks

USAGE = "usage: tools/libexec/checks-server REQUESTS"


def answer(fifo, status):
    """Writes STATUS, a line, to the fifo FIFO, where its requester still waits on it."""
    try:
        out = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
    except OSError:
        return
    try:
        os.write(out, f"{status}\n".encode())
    finally:
        os.close(out)


def child(requests, words):
    """In the forked child: runs the checks that the request WORDS asks for, and ends."""
    status = 1
    try:
        os.close(requests)
        _, output, *arguments = words
        out = os.open(output, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.dup2(out, 1)
        os.dup2(out, 2)
        os.close(out)
        status = checks.main(arguments)
    except SystemExit as end:
        # As Python exits with it: None is 0, a number itself, anything else 1.
        status = 0 if end.code is None else end.code if isinstance(end.code, int) else 1
    except BaseException:  # pylint: disable=broad-exception-caught  # shown, as Python shows it, and failed
        traceback.print_exc()
        status = 1
    finally:
        sys.stdout.flush()
        sys.stderr.flush()
        answer(words[0], status)
        os._exit(status)  # pylint: disable=protected-access  # a forked child ends so


def serve(path):
    """Forks a child for each request of the fifo PATH, until it ends; returns the status."""
    requests = os.open(path, os.O_RDONLY)
    pending = b""
    children = set()
    while True:
        data = os.read(requests, 65536)
        if not data:
            break
        pending += data
        *lines, pending = pending.split(b"\n")
        for line in lines:
            words = line.decode().split("\t")
            if len(words) < 3:
                print(f"checks-server: not a request: {line!r}", file=sys.stderr)
                continue
            pid = os.fork()
            if pid == 0:
                child(requests, words)
            children.add(pid)
        while children:
            pid, _ = os.waitpid(-1, os.WNOHANG)
            if pid == 0:
                break
            children.discard(pid)
    os.close(requests)
    while children:
        pid, _ = os.waitpid(-1, 0)
        children.discard(pid)
    return 0


def main(argv):
    """The command: serves the requests of REQUESTS, or prints the usage."""
    if argv[:1] == ["--help"]:
        print(USAGE)
        return 0
    if len(argv) != 1 or argv[0].startswith("-"):
        print(f"{USAGE}{': unknown option ' + argv[0] if argv and argv[0].startswith('-') else ''}",
              file=sys.stderr)
        return 2
    # A child's signals are as a new Python's: SIGINT raises KeyboardInterrupt, the rest
    # do as they do by default, until the checks set their own.
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, signal.SIG_DFL)
    return serve(argv[0])
