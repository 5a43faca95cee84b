#!/usr/bin/env python3
"""Writes src/trainer/startup_order.txt: the functions of BUILD-FOLDER/tapir that a trainer
session runs from its start to the first screen waiting for a key, then those its first keys add.
The build places them together at the front of the program's code, so that the pages an idle
session maps (the kernel maps a file's pages in windows of 64 KiB around each one touched) hold
little else.

The session is `tapir eng` with the checkout's data in an 80x25 pseudo-terminal, TERM
xterm-256color, LANG C.UTF-8, a fresh HOME (no settings, the history off), run under valgrind's
callgrind; its counts are dumped once the screen is quiet and again after a few keys. Run it after
a change that makes start-up run other functions; a test of the build tells a listed name that no
longer exists.

usage: tools/startup_order.py BUILD-FOLDER"""

import fcntl
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

HEADER = """\
# The functions a trainer session runs before its first key, then those of its first keys, in
# that order at the front of the program's code (see the build of the tapir program). Written by
# tools/startup_order.py; a name that no longer exists only loses its place.
"""


def drain(fd, quiet, limit):
    """Reads until nothing comes for `quiet` seconds or `limit` seconds have passed."""
    end = time.monotonic() + limit
    while time.monotonic() < end and select.select([fd], [], [], quiet)[0]:
        try:
            if not os.read(fd, 65536):
                return
        except OSError:
            return


def functions_of(dump, program):
    """The names callgrind counted in `program`, in the dump's order. Valgrind takes only the
    .text section for the program's code: the functions already ordered it counts in '???'."""
    objects, names, found = {}, {}, []
    current = None
    with open(dump) as f:
        for line in f:
            m = re.match(r"^(ob|fn|cob|cfn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
            if not m:
                continue
            kind, number, name = m.groups()
            table = objects if kind in ("ob", "cob") else names
            if name:
                table[number] = name
            if kind == "ob":
                current = objects[number]
            elif kind == "fn" and (current == "???" or os.path.realpath(current) == program):
                found.append(names[number])
    return found


def section_names(found, symbols):
    """Each function's own section name: a complete constructor or destructor is an alias of the
    base one, whose section it shares, and a thunk lies in its function's section; a split-off
    cold part stays with the cold code."""
    result = []
    for name in found:
        if ".cold" in name:
            continue
        # A thunk has a section of its own, or shares its function's when that is inline.
        thunk = re.match(r"_ZT(?:h|v)(?:n?\d+_){1,2}(.*)$", name)
        if thunk and name in symbols and name not in result:
            result.append(name)
        if thunk:
            name = "_Z" + thunk.group(1)
        base = re.sub(r"([CD])1([EI])", r"\g<1>2\g<2>", name, count=1)
        if base != name and base in symbols:
            name = base
        if name in symbols and name not in result:
            result.append(name)
        # A deleting destructor comes with its class's base one, which other paths call.
        base = re.sub(r"D0E", "D2E", name, count=1)
        if base != name and base in symbols and base not in result:
            result.append(base)
    return result


def main():
    checkout = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if len(sys.argv) != 2:
        sys.exit(__doc__.rsplit("\n", 1)[-1])
    program = os.path.realpath(os.path.join(sys.argv[1], "tapir"))
    for tool in ("valgrind", "callgrind_control", "nm"):
        if shutil.which(tool) is None:
            sys.exit("startup_order.py: needs %s" % tool)
    nm = subprocess.run(["nm", "--defined-only", program], capture_output=True, text=True,
                        check=True).stdout
    symbols = {line.split()[-1] for line in nm.splitlines() if len(line.split()) == 3}

    with tempfile.TemporaryDirectory() as home:
        dump = os.path.join(home, "callgrind.out")
        pid, fd = pty.fork()
        if pid == 0:
            # Sized before the program starts, so that it never sees another size first.
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.chdir(checkout)
            os.execvpe("valgrind", ["valgrind", "--tool=callgrind", "--demangle=no",
                                    "--dump-instr=no", "--callgrind-out-file=" + dump,
                                    program, "eng"],
                       {"TERM": "xterm-256color", "LANG": "C.UTF-8", "HOME": home,
                        "PATH": os.environ.get("PATH", "")})
        select.select([fd], [], [], 120)  # valgrind is slow to start the program
        drain(fd, 3.0, 120)
        subprocess.run(["callgrind_control", "--dump", str(pid)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Every letter twice, then blanks: whatever line came, some keys are right and some
        # wrong, so that both ways through a key are listed.
        for key in b"abcdefghijklmnopqrstuvwxyz" * 2 + b"  \r":
            os.write(fd, bytes([key]))
            drain(fd, 0.3, 10)
        drain(fd, 2.0, 30)
        subprocess.run(["callgrind_control", "--dump", str(pid)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        os.close(fd)
        dumps = sorted((n for n in os.listdir(home) if n.startswith("callgrind.out.")),
                       key=lambda n: int(n.rsplit(".", 1)[1]))
        if len(dumps) < 2:
            sys.exit("startup_order.py: callgrind wrote %d dumps, not 2" % len(dumps))
        idle = section_names(functions_of(os.path.join(home, dumps[0]), program), symbols)
        keys = section_names(functions_of(os.path.join(home, dumps[1]), program), symbols)

    keys = [name for name in keys if name not in idle]
    out = os.path.join(checkout, "src", "trainer", "startup_order.txt")
    with open(out, "w") as f:
        f.write(HEADER)
        f.write("# Before the first key:\n")
        f.writelines(name + "\n" for name in sorted(idle))
        f.write("# The first keys:\n")
        f.writelines(name + "\n" for name in sorted(keys))
    print("%s: %d functions before the first key, %d more with it" % (out, len(idle), len(keys)))


if __name__ == "__main__":
    main()
