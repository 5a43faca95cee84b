#!/usr/bin/env python3
"""Measures how long build/tapir takes to echo a correct key: the time from writing a key to the
pseudo-terminal until the program's output for it arrives. Uses a one-letter language, so every
line is 80 times 'a'. With "metronome" the metronome is switched on first (F3), which also turns
the key click off. usage: bench/echo_latency.py [build/tapir] [keys] [metronome]"""

import fcntl
import os
import pty
import select
import statistics
import struct
import sys
import tempfile
import termios
import time

binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/tapir")
keys = int(sys.argv[2]) if len(sys.argv) > 2 else 400
metronome = len(sys.argv) > 3 and sys.argv[3] == "metronome"

work = tempfile.mkdtemp(prefix="tapir_echo_")
with open(os.path.join(work, "t.alp"), "wb") as f:
    f.write(b"one\r\n1\r\naa\r\n")
with open(os.path.join(work, "t.gl4"), "wb") as f:
    f.write(struct.pack("<32i", *([0, 1] * 16)))  # n = 2: every context goes on with 'a'

pid, fd = pty.fork()
if pid == 0:
    os.chdir(work)
    os.execve(binary, [binary, "t"], {"TERM": "xterm-256color", "LANG": "C.UTF-8",
                                      "PATH": os.environ.get("PATH", "")})
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))


def drain(quiet):
    """Reads until nothing arrives for `quiet` seconds; returns the bytes."""
    data = b""
    while select.select([fd], [], [], quiet)[0]:
        chunk = os.read(fd, 65536)
        if not chunk:
            break
        data += chunk
    return data


drain(1.0)
if metronome:
    os.write(fd, b"\x1bOR")
    drain(0.3)
latencies = []
typed = 0
while len(latencies) < keys:
    if typed == 80:  # the line is done: Enter composes the next one
        os.write(fd, b"\r")
        drain(0.3)
        typed = 0
    start = time.perf_counter()
    os.write(fd, b"a")
    select.select([fd], [], [], 5.0)
    latencies.append((time.perf_counter() - start) * 1000)
    os.read(fd, 65536)
    drain(0.02)
    typed += 1
    time.sleep(0.03)
os.write(fd, b"\x1b")
drain(0.3)
os.write(fd, b"x")
os.waitpid(pid, 0)

latencies.sort()
print(f"echo of a correct key, {len(latencies)} keys: median {statistics.median(latencies):.2f} ms,"
      f" p99 {latencies[len(latencies) * 99 // 100]:.2f} ms, max {latencies[-1]:.2f} ms"
      + (" with the metronome beating" if metronome else " (includes the 1 ms key click)"))
