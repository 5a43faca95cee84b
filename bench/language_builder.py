#!/usr/bin/env python3
"""Throughput of the language builder: generates a corpus of about 1 GB of UTF-8 prose-like text
(words of a Zipf-distributed vocabulary, a few of them with accented letters, in lines of 40 to
120 characters) in a temporary folder, then times `wc -w` and build/tapir-language on it: with
the alphabet given on one thread (--jobs 1) and on every processor, and with the alphabet chosen
from the text (two readings) on every processor. Each is run three times; the median run's wall
time is shown with its MB/s, CPU seconds (user + system) and peak resident memory. The folder is
removed at the end. usage: bench/language_builder.py [build/tools/tapir-language] [megabytes]"""

import itertools
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/tools/tapir-language")
megabytes = int(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[1] != "--make" else 1024
ALPHABET = "abcdefghijklmnopqrstuvwxyzéüß"
RUNS = 3


def make_corpus(path, size):
    rng = random.Random(20261225)
    common = "etaoinshrdlcumwfgypbvkjxqz"
    weights = [12, 9, 8, 8, 7, 7, 6, 6, 6, 4, 4, 3, 3, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1]
    vocabulary = []
    for i in range(20000):
        word = "".join(rng.choices(common, weights, k=rng.randint(1, 10)))
        if i % 40 == 0:
            word += rng.choice(["é", "ü", "ß"])
        vocabulary.append(word.capitalize() if i % 9 == 0 else word)
    ranks = list(itertools.accumulate(1.0 / (r + 1) for r in range(len(vocabulary))))
    lines = []
    block = 0
    while block < 16 << 20:
        words = rng.choices(vocabulary, cum_weights=ranks, k=rng.randint(6, 18))
        line = " ".join(words) + rng.choice([".", ",", "!", ";", ""]) + "\n"
        lines.append(line)
        block += len(line.encode())
    data = "".join(lines).encode()
    with open(path, "wb") as out:
        written = 0
        while written < size:
            out.write(data)
            written += len(data)
    return os.path.getsize(path)


def measure(command, cwd):
    """Wall seconds, CPU seconds and peak RSS in MiB of one run of the command."""
    start = time.monotonic()
    with open(os.devnull, "wb") as null:
        process = subprocess.Popen(command, cwd=cwd, stdout=null, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.monotonic() - start
        error = process.stderr.read().decode(errors="replace")
        process.stderr.close()
    if status != 0:
        sys.exit(f"{command[0]} failed: {error}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


def main():
    work = tempfile.mkdtemp(prefix="tapir_language_bench_")
    try:
        corpus = os.path.join(work, "corpus.txt")
        # Made by a child process, so that this one stays small: a child's peak memory counts
        # what it shared with its parent before it ran the command.
        subprocess.run([sys.executable, os.path.abspath(__file__), "--make", corpus,
                        str(megabytes << 20)], check=True)
        size = os.path.getsize(corpus)
        cores = os.cpu_count()
        commands = [
            ("wc -w", ["wc", "-w", corpus]),
            ("tapir-language --jobs 1", [binary, "-q", "--table-only", "-a", ALPHABET, "-j", "1",
                                         "bench", corpus]),
            (f"tapir-language --jobs {cores}", [binary, "-q", "--table-only", "-a", ALPHABET,
                                                 "-j", str(cores), "bench", corpus]),
            (f"tapir-language --jobs {cores}, alphabet from the text",
             [binary, "-q", "--table-only", "-j", str(cores), "bench", corpus]),
        ]
        with open("/proc/loadavg") as load:
            print(f"corpus {size / 1e6:.0f} MB, {cores} processors, load average "
                  f"{load.read().split()[0]} at the start")
        print(f"{'command':<52} {'wall s':>7} {'MB/s':>7} {'CPU s':>7} {'peak MiB':>9}")
        for name, command in commands:
            runs = sorted(measure(command, work) for _ in range(RUNS))
            wall, cpu, rss = runs[len(runs) // 2]
            print(f"{name:<52} {wall:7.2f} {size / 1e6 / wall:7.0f} {cpu:7.2f} {rss:9.1f}")
    finally:
        shutil.rmtree(work)


if len(sys.argv) == 4 and sys.argv[1] == "--make":
    make_corpus(sys.argv[2], int(sys.argv[3]))
else:
    main()
