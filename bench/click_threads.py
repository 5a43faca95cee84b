#!/usr/bin/env python3
"""CPU per key of each of tapir's threads, keys written 30 ms apart in an 80x25 pseudo-terminal
('a' x 80, then Enter, on a one-letter language), in three set-ups:

  card       the key click on, played through the real libasound to ALSA's file plugin over a
             null PCM, whose file is a named pipe this script reads at the stream's rate (48 kHz
             of 32-bit floats, 192,000 bytes a second) as a card would play it
  no device  the key click on, ALSA's configuration naming no PCM at all (no sound card)
  F3         the metronome on and the key click off, through the card (kept running while the
             metronome is on), and with no device

Each thread's figure is its run time (/proc/PID/task/TID/schedstat) over the keys, divided by
the keys; the threads are told apart by their names (tapir, tapir-timer, tapir-speaker,
tapir-alsa). Medians over the rounds. Several builds are measured side by side, their runs
interleaved round by round, so that the machine's load falls on each alike.

usage: bench/click_threads.py [build-folder ...] [--keys N] [--rounds N]"""

import argparse
import os
import statistics
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import keystroke_cost as kc  # noqa: E402

RATE_BYTES = 48000 * 4


class Card:
    """ALSA's file plugin into a pipe read at the stream's pace."""

    def __init__(self, folder):
        self.config = os.path.join(folder, "asound.conf")
        fifo = os.path.join(folder, "card.fifo")
        os.mkfifo(fifo)
        with open(self.config, "w") as f:
            f.write('pcm.!default { type file slave { pcm { type null } } file "%s" format raw }\n'
                    % fifo)
        self.fd = os.open(fifo, os.O_RDWR | os.O_NONBLOCK)
        self.stopping = False
        self.thread = threading.Thread(target=self.read)
        self.thread.start()

    def read(self):
        allowance, last = 0.0, time.perf_counter()
        while not self.stopping:
            time.sleep(0.002)
            now = time.perf_counter()
            allowance = min(4096.0, allowance + (now - last) * RATE_BYTES)
            last = now
            want = int(allowance) // 4 * 4
            if want:
                try:
                    allowance -= len(os.read(self.fd, want))
                except BlockingIOError:
                    pass

    def close(self):
        self.stopping = True
        self.thread.join()
        os.close(self.fd)


def thread_times(pid):
    times = {}
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, task)) as f:
                name = f.read().strip()
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                times[(task, name)] = int(f.read().split()[0])
        except OSError:
            pass
    return times


def run(binary, folder, config, keys, f3):
    env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "PATH": os.environ.get("PATH", ""),
           "ALSA_CONFIG_PATH": config}
    pid, fd = os.forkpty()
    if pid == 0:
        os.chdir(folder)
        os.execve(binary, [binary, "t"], env)
    kc.fcntl.ioctl(fd, kc.termios.TIOCSWINSZ, kc.struct.pack("HHHH", 25, 80, 0, 0))
    kc.drain(fd, 0.3)
    if f3:
        os.write(fd, kc.F3)
        kc.drain(fd, 0.3)
    before = thread_times(pid)
    next_key = time.perf_counter()
    for i in range(keys):
        time.sleep(max(0.0, next_key - time.perf_counter()))
        sent = time.perf_counter()
        os.write(fd, b"\r" if i % 81 == 80 else b"a")
        kc.drain(fd, kc.QUIET_S)
        next_key = sent + kc.PAUSE_S
    after = thread_times(pid)
    kc.stop(pid, fd, [b"\x1b", b"x"])
    per_thread = {}
    for key, ns in after.items():
        per_thread[key[1]] = per_thread.get(key[1], 0) + (ns - before.get(key, 0)) / 1000 / keys
    return per_thread


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("builds", nargs="*", default=["build"])
    parser.add_argument("--keys", type=int, default=300)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    binaries = [os.path.abspath(os.path.join(b, "tapir")) for b in args.builds]
    with open("/proc/loadavg") as f:
        load_before = f.read().split()[0]
    with tempfile.TemporaryDirectory() as folder:
        kc.write_language(folder)
        card = Card(folder)
        empty = os.path.join(folder, "empty.conf")
        open(empty, "w").close()
        setups = [("card", card.config, False), ("no device", empty, False),
                  ("F3, card", card.config, True), ("F3, none", empty, True)]
        results = {(b, name): [] for b in binaries for name, _, _ in setups}
        for _ in range(args.rounds):
            for name, config, f3 in setups:
                for binary in binaries:
                    results[(binary, name)].append(run(binary, folder, config, args.keys, f3))
        card.close()
    with open("/proc/loadavg") as f:
        load = f.read().split()[0]
    print("CPU per key by thread (us), median of %d rounds of %d keys, load average %s to %s:"
          % (args.rounds, args.keys, load_before, load))
    names = ["tapir", "tapir-timer", "tapir-speaker", "tapir-alsa"]
    for build, binary in zip(args.builds, binaries):
        print(build)
        print("  %-10s" % "" + "".join("%15s" % n for n in names) + "%10s" % "all")
        for name, _, _ in setups:
            runs = results[(binary, name)]
            row = [statistics.median(r.get(n, 0.0) for r in runs) for n in names]
            total = statistics.median(sum(r.values()) for r in runs)
            print("  %-10s" % name + "".join("%15.1f" % v for v in row) + "%10.1f" % total)


if __name__ == "__main__":
    main()
