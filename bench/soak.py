#!/usr/bin/env python3
"""Soak test of build/tapir: types 1000 lines through a pseudo-terminal, with wrong keys and
command keys (F1 and a key to close the help window, F2 twice, F3 twice, PgUp and PgDn) mixed in,
and reports every 50 lines the keys handled per second and the process's resident memory (RSS).
The language has 26 letters but its table continues every context with 'a' only, so each line is
80 times 'a' while the generator still reads a full-size table. Each line ends with F1: the help
window's text on the screen tells that every key of the line has been handled. The keys per second
include the program's own waits: the 1 ms click of each correct key and the 100 ms beep of the
wrong one. usage: bench/soak.py [build/tapir] [lines]"""

import fcntl
import os
import pty
import select
import shutil
import struct
import sys
import tempfile
import termios
import time

binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/tapir")
lines = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
QUIET = 0.3  # output that pauses this long has finished

work = tempfile.mkdtemp(prefix="tapir_soak_")
letters = "abcdefghijklmnopqrstuvwxyz"
with open(os.path.join(work, "s.alp"), "wb") as f:
    f.write(b"soak\r\n26\r\n" + b"".join(c.upper().encode() + c.encode() + b"\r\n" for c in letters))
n = len(letters) + 1
with open(os.path.join(work, "s.gl4"), "wb") as f:
    f.write(struct.pack("<%di" % n, *([0, 1] + [0] * (n - 2))) * (n ** 3))

F1, F2, F3, PGUP, PGDN = b"\x1bOP", b"\x1bOQ", b"\x1bOR", b"\x1b[5~", b"\x1b[6~"
MARKER = b"Tapir version"  # the help window's last line


def line_keys():
    """One line's keys and their count: q to close the help window left open by the line before,
    the 80 correct letters with a wrong key and command keys among them, Enter, and F1, whose
    help window shows when every key before it has been handled."""
    extras = {5: [b"b"], 20: [F2, F2], 41: [PGUP, PGDN], 52: [F3, F3]}
    keys = [b"q"]
    for position in range(80):
        keys += extras.get(position, []) + [b"a"]
    keys += [b"\r", F1]
    return b"".join(keys), len(keys)


pid, fd = pty.fork()
if pid == 0:
    os.chdir(work)
    os.execve(binary, [binary, "s"], {"TERM": "xterm-256color", "LANG": "C.UTF-8",
                                      "TAPIR_NO_SOUND": "1", "PATH": os.environ.get("PATH", "")})
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))


def read_until(marker, timeout=30.0):
    """Reads until the output holds the marker (or it pauses for QUIET seconds, marker None)."""
    data = b""
    deadline = time.perf_counter() + timeout
    while time.perf_counter() < deadline:
        if not select.select([fd], [], [], QUIET if marker is None else 1.0)[0]:
            if marker is None:
                return data
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        data += chunk
        if marker is not None and marker in data:
            return data
    sys.exit(f"no {marker!r} within {timeout} s")


def rss_kib():
    with open(f"/proc/{pid}/status") as status:
        for entry in status:
            if entry.startswith("VmRSS:"):
                return int(entry.split()[1])
    return -1


read_until(None)
os.write(fd, F1)  # the first line's keys begin by closing it
read_until(MARKER)
print(f"{'lines':>6} {'keys/s':>9} {'RSS KiB':>8}")
print(f"{0:>6} {'':>9} {rss_kib():>8}")
keys, count = line_keys()
busy = 0.0
all_busy = 0.0
rss_after_50 = None
for number in range(1, lines + 1):
    start = time.perf_counter()
    os.write(fd, keys)
    read_until(MARKER)
    busy += time.perf_counter() - start
    if number % 50 == 0:
        rss = rss_kib()
        rss_after_50 = rss_after_50 or rss
        print(f"{number:>6} {50 * count / busy:>9.0f} {rss:>8}", flush=True)
        all_busy += busy
        busy = 0.0
os.write(fd, b"q")
read_until(None)
os.write(fd, b"\x1b")
read_until(None)
os.write(fd, b"x")
_, status = os.waitpid(pid, 0)
shutil.rmtree(work)
print(f"{lines} lines, {lines * count} keys at {lines * count / all_busy:.0f} keys/s; RSS "
      f"{rss_after_50} KiB after 50 lines, {rss} KiB after {lines}; exit status "
      f"{os.waitstatus_to_exitcode(status)}")
