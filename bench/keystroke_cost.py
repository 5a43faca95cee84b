#!/usr/bin/env python3
"""Keystroke cost of build/tapir beside the smallest curses typing screen (bench_curses_echo),
measured the way a terminal sees them: in an 80x25 pseudo-terminal, keys written one at a time
30 ms apart ('a' x 80, then Enter, over and over, on a one-letter language whose every line is 80
'a'). Subjects, in interleaved rounds so that a busy machine hits all alike:

  curses_echo  build/bench/bench_curses_echo
  tapir        build/tapir t (the key click on: each correct key waits out its 1 ms click)
  tapir-f3     the same after F3 (metronome on, key click off)
  tapir-hist   tapir with the practice history on (TAPIR_HISTORY, a new database in the run's
               folder): each line's last key is followed by its transaction

Figures per run: key -> update done (the last output byte, the update being over after 2 ms
without output), for letters, for Enter, for a line's last key and for the first key of a line; CPU per key of all the program's threads (from
/proc/PID/task/*/schedstat); for curses_echo and tapir also start-up to a quiet screen, peak RSS
(VmHWM) and, over an idle spell, CPU and wake-ups (context switches) a second. Prints the median
of each figure over the rounds, and the ratios to curses_echo.

usage: bench/keystroke_cost.py [build-folder] [--rounds N] [--keys N] [--idle SECONDS]"""

import argparse
import fcntl
import os
import pty
import select
import shutil
import signal
import statistics
import struct
import tempfile
import termios
import time

QUIET_S = 0.002
PAUSE_S = 0.030
F3 = b"\x1bOR"


def write_language(folder):
    with open(os.path.join(folder, "t.alp"), "wb") as f:
        f.write(b"one letter\r\n1\r\n a\r\n")
    with open(os.path.join(folder, "t.gl4"), "wb") as f:
        f.write(struct.pack("<16i", *[i % 2 for i in range(16)]))  # every context goes on with 'a'


def start(argv, cwd, env):
    """The program in a fresh 80x25 pty, `env` added to its environment: (pid, master fd, time
    just before the fork)."""
    started = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execve(argv[0], argv, {"TERM": "xterm-256color", "LANG": "C.UTF-8",
                                  "PATH": os.environ.get("PATH", ""), **env})
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return pid, fd, started


def drain(fd, quiet):
    """Reads until nothing comes for `quiet` seconds; returns the time of the last byte read."""
    last = None
    while select.select([fd], [], [], quiet)[0]:
        try:
            if not os.read(fd, 65536):
                break
        except OSError:
            break
        last = time.perf_counter()
    return last


def cpu_ns(pid):
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


def switches(pid):
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def peak_rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def stop(pid, fd, quit_keys):
    for key in quit_keys:
        os.write(fd, key)
        drain(fd, 0.2)
    for sig in (signal.SIGHUP, signal.SIGTERM, signal.SIGKILL):
        if os.waitpid(pid, os.WNOHANG)[0] == pid:
            break
        os.kill(pid, sig)
        time.sleep(0.2)
    else:
        os.waitpid(pid, 0)
    os.close(fd)


def latency_run(argv, cwd, env, keys, pre_keys, quit_keys):
    pid, fd, _ = start(argv, cwd, env)
    drain(fd, 0.3)
    for key in pre_keys:
        os.write(fd, key)
        drain(fd, 0.3)
    letters, enters, last_keys, first_keys = [], [], [], []
    cpu_before = cpu_ns(pid)
    next_key = time.perf_counter()
    for i in range(keys):
        key = b"\r" if i % 81 == 80 else b"a"
        time.sleep(max(0.0, next_key - time.perf_counter()))
        sent = time.perf_counter()
        os.write(fd, key)
        done = drain(fd, QUIET_S)
        took = ((done or sent) - sent) * 1e6
        (enters if key == b"\r" else letters).append(took)
        if i % 81 == 79:
            last_keys.append(took)
        elif i % 81 == 0 and i > 0:
            first_keys.append(took)
        next_key = sent + PAUSE_S
    cpu = (cpu_ns(pid) - cpu_before) / 1000 / keys
    stop(pid, fd, quit_keys)
    return {"done p50 (us)": statistics.median(letters), "Enter p50 (us)": statistics.median(enters),
            "line's last key p50 (us)": statistics.median(last_keys),
            "new line's first p50 (us)": statistics.median(first_keys), "CPU per key (us)": cpu}


def cost_run(argv, cwd, env, idle_s, quit_keys):
    pid, fd, started = start(argv, cwd, env)
    last = drain(fd, 0.5)
    startup_ms = ((last or started) - started) * 1000
    cpu_before, switches_before, idle_start = cpu_ns(pid), switches(pid), time.perf_counter()
    drain(fd, idle_s)
    elapsed = time.perf_counter() - idle_start
    figures = {"start-up (ms)": startup_ms, "peak RSS (KiB)": peak_rss_kib(pid),
               "idle CPU (% of a core)": (cpu_ns(pid) - cpu_before) / 1e7 / elapsed,
               "idle wake-ups (/s)": (switches(pid) - switches_before) / elapsed}
    stop(pid, fd, quit_keys)
    return figures


def main():
    parser = argparse.ArgumentParser(description="keystroke cost of tapir beside a curses echo")
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--keys", type=int, default=300)
    parser.add_argument("--idle", type=float, default=5.0)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    tapir = [os.path.join(build, "tapir"), "t"]
    echo = [os.path.join(build, "bench", "bench_curses_echo")]
    work = tempfile.mkdtemp(prefix="tapir_keystroke_")
    write_language(work)
    history = {"TAPIR_HISTORY": os.path.join(work, "history.sqlite3")}
    subjects = [("curses_echo", echo, {}, [], [b"\x1b"]),
                ("tapir", tapir, {}, [], [b"\x1b", b"x"]),
                ("tapir-f3", tapir, {}, [F3], [b"\x1b", b"x"]),
                ("tapir-hist", tapir, history, [], [b"\x1b", b"x"])]
    names = [name for name, _, _, _, _ in subjects]
    results = {name: {} for name in names}
    try:
        for round_number in range(args.rounds):
            for name, argv, env, pre_keys, quit_keys in subjects:
                figures = latency_run(argv, work, env, args.keys, pre_keys, quit_keys)
                if not pre_keys:
                    figures.update(cost_run(argv, work, env, args.idle, quit_keys))
                for metric, value in figures.items():
                    results[name].setdefault(metric, []).append(value)
            print("# round %d of %d done" % (round_number + 1, args.rounds), flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    load = os.getloadavg()
    print("# %s, %d cores, load average %.2f %.2f %.2f; medians of %d rounds, %d keys a run"
          % (time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), os.cpu_count(), *load,
             args.rounds, args.keys))
    metrics = list(results["curses_echo"])
    print("%-26s %12s %12s %12s %12s %12s %12s %12s" % (
        "metric", *names, "tapir/echo", "f3/echo", "hist/tapir"))
    for metric in metrics:
        row = [statistics.median(results[name][metric]) if metric in results[name] else None
               for name in names]
        def ratio(value, base):
            return "%.2fx" % (value / base) if value is not None and base else "-"
        print("%-26s %12s %12s %12s %12s %12s %12s %12s" % (
            metric, *(("%.1f" if value >= 10 else "%.3f") % value if value is not None else "-"
                      for value in row),
            ratio(row[1], row[0]), ratio(row[2], row[0]), ratio(row[3], row[1])))


if __name__ == "__main__":
    main()
