#!/usr/bin/env python3
"""Measures both programs side by side with their references, in one run, and
prints a table of ratios. Not a test: nothing here fails on a slow machine.

  bench/bench.py [BUILD_DIR]     (default: build)

- macfix: its two passes over a generated 20 MB macro file (batch run, so
  only the file work counts) against the floor of the same work (two reads
  and one write of the file in 128-byte blocks, by dd bs=128) and against
  sed doing the same substitutions.
- fonfix: a run on full 300-line directories in a pseudo-terminal against the
  start-up of a trivial program that opens the terminal, sets it raw, draws
  a line and gives it back.
- peak memory of each, heap allocations once the work has started (there
  must be none), and the bytes sent to the terminal for each bar cell.
"""
import os
import pty
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
REPEAT = 5
ANSWERS = b"Jo\nMarsh\nEastbrook\nVT\nD\n\n8025550143\n040588\ny\ny\n"


TIME = ["/usr/bin/time", "-f", "%M"]


def peak_kb(path):
    """The peak resident set that /usr/bin/time wrote (its last line)."""
    with open(path) as f:
        return int(f.read().split()[-1])


def run(argv, cwd, stdin=None, env=None, shell=False):
    """Wall seconds, user seconds and peak resident kilobytes of one run.
    The peak comes from /usr/bin/time, which measures the program alone; the
    rusage of a child forked from Python would include Python's own pages."""
    peak = os.path.join(cwd, ".peak")
    if shell:
        argv = ["sh", "-c", argv]
    argv = TIME + ["-o", peak] + argv
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.PIPE if stdin is not None else subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    if stdin is not None:
        proc.stdin.write(stdin)
        proc.stdin.close()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise SystemExit(f"{argv} failed with {proc.returncode}")
    return wall, usage.ru_utime, peak_kb(peak)


def run_in_pty(argv, cwd, env=None):
    """Like run, in a fresh pseudo-terminal of 80x25; also the bytes drawn."""
    peak = os.path.join(cwd, ".peak")
    argv = TIME + ["-o", peak] + argv
    start = time.perf_counter()
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execve(argv[0], argv, env or os.environ)
    received = 0
    while True:
        try:
            ready, _, _ = select.select([master], [], [], 5)
            if not ready:
                break
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        received += len(chunk)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    os.close(master)
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{argv} failed with {status}")
    return wall, usage.ru_utime, peak_kb(peak), received


def best(samples):
    """Median of wall, user and memory over the repeats."""
    return tuple(statistics.median(s[i] for s in samples) for i in range(3))


def macro_file(path, size):
    lines = [
        b"{send FORENAME SURN} name macro for CITY STATE   ;plain text of the macro\r\n",
        b"{send 000-000-0000|} dial string and 0000000000| with ~0000 extension\r\n",
        b"{send 00-00-00|} birthday 000000| and C:\\ZYMRO\\UP c:\\zymro\\CAP paths\r\n",
        b"(Graphics Prompt) {send N|} answer for the graphics question, long enough\r\n",
        b"a line without any placeholder at all, only ordinary words and numbers\r\n",
    ]
    with open(path, "wb") as f:
        written = 0
        i = 0
        while written < size:
            line = lines[i % len(lines)]
            f.write(line)
            written += len(line)
            i += 1
    return i


def directory(entries, prefix):
    text = b""
    for i in range(entries):
        text += b"{" + prefix + str(i).encode() + b"}+++0000000000/some board of the area\r\n"
    return text


TRIVIAL = r"""
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
int main(void) {
  int fd = open("/dev/tty", O_RDWR);
  struct termios saved, raw;
  tcgetattr(fd, &saved);
  raw = saved;
  raw.c_lflag &= ~(ICANON | ECHO);
  tcsetattr(fd, TCSADRAIN, &raw);
  write(fd, "\033[H\033[2Jready", 12);
  tcsetattr(fd, TCSADRAIN, &saved);
  return 0;
}
"""


def main():
    macfix = os.path.join(BUILD, "macfix")
    fonfix = os.path.join(BUILD, "fonfix")
    work = tempfile.mkdtemp(prefix="zymro-bench-")
    try:
        rows = []
        # ---- macfix ------------------------------------------------------
        lines = macro_file(os.path.join(work, "ZYMRO.MAC"), 20 * 1024 * 1024)
        floor = "dd if=ZYMRO.MAC of=/dev/null bs=128 status=none && " \
                "dd if=ZYMRO.MAC of=/dev/null bs=128 status=none && " \
                "dd if=ZYMRO.MAC of=FLOOR.OUT bs=128 status=none"
        sed = ["sed", "-e", "s/FORENAME/Jo/", "-e", "s/SURN/Marsh/", "-e", "s/0000000000|/8025550143|/",
               "-e", "s/000-000-0000/802-555-0143/", "-e", "s/000000|/040588|/", "-e", "s/00-00-00/04-05-88/",
               "-e", "s/~0000/~0143/", "-e", r"s/C:\\.\{6\}/D:\\ZYMRO\\/", "-e", r"s/c:\\.\{6\}/D:\\zymro\\/",
               "-e", "s/CITY/Eastbrook/", "-e", "s/STATE/VT/", "-e", "/(Graphics Prompt)/s/{send N/{send Y/",
               "-e", "w SED.OUT", "ZYMRO.MAC"]
        m, f, s = [], [], []
        for _ in range(REPEAT):
            m.append(run([macfix, "--batch"], work, stdin=ANSWERS))
            f.append(run(floor, work, shell=True))
            s.append(run(sed, work))
        m, f, s = best(m), best(f), best(s)
        rows.append(("macfix 20 MB / dd bs=128 floor, wall", m[0], f[0], "aim <= 1.15"))
        rows.append(("macfix 20 MB / sed, wall", m[0], s[0], ""))
        rows.append(("macfix 20 MB / sed, user CPU", m[1], s[1], "aim < 1"))
        rows.append(("macfix 20 MB / sed, peak memory", m[2], s[2], ""))

        # ---- fonfix ------------------------------------------------------
        fon = os.path.join(work, "fon")
        os.mkdir(fon)
        with open(os.path.join(fon, "ZYMRO1.FON"), "wb") as out:
            out.write(directory(300, b"Board "))
        with open(os.path.join(fon, "ZYMRO.FON"), "wb") as out:
            out.write(directory(300, b"Board "))
        trivial_src = os.path.join(work, "trivial.c")
        with open(trivial_src, "w") as out:
            out.write(TRIVIAL)
        trivial = os.path.join(work, "trivial")
        subprocess.run(["cc", "-O2", "-o", trivial, trivial_src], check=True)
        a, t = [], []
        for _ in range(REPEAT * 4):
            a.append(run_in_pty([fonfix], fon)[:3])
            t.append(run_in_pty([trivial], fon)[:3])
        a, t = best(a), best(t)
        rows.append(("fonfix 300 lines / trivial terminal program, wall", a[0], t[0], "aim <= 2"))
        rows.append(("fonfix 300 lines / trivial terminal program, peak memory", a[2], t[2], "aim <= 1.2"))

        # ---- heap allocations after start-up -------------------------------
        counter = os.path.join(BUILD, "obj", "bench", "libcount_alloc.so")
        allocations = {}
        if os.path.exists(counter):
            for name, argv, cwd, stdin in (("macfix", [macfix, "--batch"], work, ANSWERS),
                                           ("fonfix", [fonfix, "--batch"], fon, None)):
                log = os.path.join(work, name + ".alloc")
                env = dict(os.environ, LD_PRELOAD=counter, ZYMRO_ALLOC_LOG=log)
                run(argv, cwd, stdin=stdin, env=env)
                with open(log) as f_:
                    allocations[name] = int(f_.read())
            # the same in a terminal, where the console draws
            log = os.path.join(work, "fonfix-tty.alloc")
            run_in_pty([fonfix], fon, env=dict(os.environ, LD_PRELOAD=counter, ZYMRO_ALLOC_LOG=log))
            with open(log) as f_:
                allocations["fonfix on a terminal"] = int(f_.read())

        # ---- bytes per drawn cell -------------------------------------------
        cells = os.path.join(work, "cells")
        os.mkdir(cells)
        drawn = {}
        for n in (0, 90):
            with open(os.path.join(cells, "ZYMRO1.FON"), "wb") as out:
                out.write(b"".join(b"line %d\r\n" % i for i in range(n)))
            with open(os.path.join(cells, "ZYMRO.FON"), "wb") as out:
                out.write(b"")
            drawn[n] = run_in_pty([fonfix], cells)[3]
        # 90 loading lines draw 45 cells (44 and the closing one), and 90
        # written lines draw 44 cells and 45 lead cells.
        per_cell = (drawn[90] - drawn[0]) / (45 + 44 + 45 - 1)

        print(f"{'measure':60} {'program':>10} {'reference':>10} {'ratio':>7}  note")
        for label, mine, ref, note in rows:
            print(f"{label:60} {mine:10.3f} {ref:10.3f} {mine / ref:7.2f}  {note}")
        print()
        print("(times in seconds, memory in kilobytes; medians of repeated runs)")
        for name, count in allocations.items():
            print(f"heap allocations after start-up, {name}: {count}")
        print(f"bytes sent to the terminal per drawn bar cell: {per_cell:.1f}"
              f" (whole screens: {drawn[0]} bytes for empty inputs)")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
