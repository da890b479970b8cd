"""The calendar on a pseudo-terminal of 80x25 for the end-to-end tests that read
its bytes: started with the terminal and locale a user's has and today pinned
(the faketime variables as NAME=VALUE strings), and read until it goes quiet."""

import fcntl
import os
import pty
import select
import struct
import termios
import time


def start(program, today, directory=None):
    """Starts program; returns its pid and the pty's side of the parent."""
    pid, fd = pty.fork()
    if pid == 0:
        os.environ.update(TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        os.environ.update(pair.split("=", 1) for pair in today)
        if directory:
            os.chdir(directory)
        os.execv(program, [program])
    with open(os.environ["E2E_CLOCK_PIDS"], "a") as pids:  # for the clean-up
        print(pid, file=pids)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return pid, fd


def read_until_quiet(fd, quiet=0.5, limit=15.0):
    """Everything written until the program has been silent for `quiet` seconds."""
    out, end = b"", time.time() + limit
    while time.time() < end:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # the program has ended and closed its side
            break
        if not chunk:
            break
        out += chunk
    return out
