#!/usr/bin/env python3
"""Measures how long build/tapir takes to end after SIGTERM, the Ctrl-C key or a hang-up of its
terminal in the states where it works between key waits: reading a huge colour file, composing a
line from a table that gives letters rarely, sounding warning beeps (PgDn at the slowest tempo, 40
of them queued), and waiting for a key. For the hang-up the program runs behind a shell that leads
the session and ignores SIGHUP, so that no SIGHUP reaches it, and the pty is closed. The time runs
from the signal or the close to the exit, as waitpid sees it (the shell's, for the hang-up).
usage: bench/stop_latency.py [build/tapir] [rounds]"""

import fcntl
import os
import pty
import select
import shutil
import signal
import statistics
import struct
import sys
import tempfile
import termios
import time

binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/tapir")
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5


def language(work, letters, table_letters=None):
    n = letters + 1
    with open(os.path.join(work, "s.alp"), "wb") as f:
        f.write(b"s\r\n%d\r\n" % letters + b"Aa\r\n" * letters)
    with open(os.path.join(work, "s.gl4"), "wb") as f:
        if table_letters is None:  # every context continues with 'a'
            f.write(struct.pack("<%di" % n, *([0, 1] + [0] * (n - 2))) * (n ** 3))
        else:  # only three spaces continue: a sparse file of n^4 records
            f.truncate(4 * n ** 4)
            f.seek(4)
            f.write(struct.pack("<i", 1))


def drain(fd, quiet):
    while select.select([fd], [], [], quiet)[0]:
        try:
            if not os.read(fd, 65536):
                return
        except OSError:
            return


def run(setup, before, how):
    work = tempfile.mkdtemp(prefix="tapir_stop_")
    setup(work)
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "TAPIR_NO_SOUND": "1"}
        if how == "hang-up":
            os.execve("/bin/sh", ["sh", "-c", "trap '' HUP; \"$@\"; exit $?", "sh", binary, "s"],
                      env)
        os.execve(binary, [binary, "s"], env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    drain(fd, 0.3)
    before(fd)
    start = time.perf_counter()
    if how == "SIGTERM":
        os.kill(pid, signal.SIGTERM)
    elif how == "hang-up":
        os.close(fd)
        fd = -1
    else:
        os.write(fd, b"\x03")
    while True:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
        if fd >= 0:
            drain(fd, 0.0005)
        else:
            time.sleep(0.0005)
    elapsed = (time.perf_counter() - start) * 1000
    if fd >= 0:
        os.close(fd)
    shutil.rmtree(work)
    return elapsed, os.waitstatus_to_exitcode(status)


def huge_colours(work):
    language(work, 1)
    with open(os.path.join(work, "color.ini"), "wb") as f:
        f.truncate(64 << 30)


def beeps(fd):
    os.write(fd, b"\x1b[6~" * (18 + 40))
    time.sleep(0.7)  # into the first beeps


STATES = [
    ("reading a 64 GiB colour file", huge_colours, lambda fd: time.sleep(0.2)),
    ("composing, 99 letters, one context", lambda w: language(w, 99, 1), lambda fd: time.sleep(1.0)),
    ("warning beeps", lambda w: language(w, 1), beeps),
    ("waiting for a key", lambda w: language(w, 1), lambda fd: None),
]

for name, setup, before in STATES:
    for how in ("SIGTERM", "Ctrl-C", "hang-up"):
        times = []
        statuses = set()
        for _ in range(rounds):
            elapsed, status = run(setup, before, how)
            times.append(elapsed)
            statuses.add(status)
        print(f"{name:<38} {how:<8} median {statistics.median(times):6.1f} ms, "
              f"max {max(times):6.1f} ms, status {sorted(statuses)}", flush=True)
