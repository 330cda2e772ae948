#!/usr/bin/env python3
"""Measures both programs against the least their work needs, in one run,
and prints a table: each figure, its target and whether it is met. It is a
measurement, not a test: it fails only when a program fails or writes other
bytes than its reference, never because a machine is slow.

  bench/bench.py [BUILD_DIR] [--quick] [--compare OLD_BUILD_DIR]

  BUILD_DIR   the build folder holding macfix and fonfix (default: build)
  --quick     2 MB and 20 MB only, fewer rounds
  --compare   also run OLD_BUILD_DIR's programs on the same files and check
              that the outputs are byte for byte the same

What is measured:
- macfix on generated macro files of 2, 20 and 200 MB, in a batch run and on
  a pseudo-terminal, against its floor: a C program (floor_mac.c) that opens
  the output, reads the input twice and writes the output once in 128-byte
  blocks, and does nothing else. strace shows both make the same reads and
  writes of the data files. Wall time and user+system CPU are medians of
  per-round ratios, the two commands alternating in order from round to round.
- Instructions (valgrind): macfix against the floor and against mini_mac.cc,
  the same substitutions done with memchr and memcmp per placeholder over the
  same I/O (its output is checked to be macfix's, byte for byte).
- fonfix on full directories of 300 lines: instructions, and wall time on a
  pseudo-terminal against its floor (floor_fon.c: the same reads and writes
  of the three files, and as many bytes to the terminal in as many writes).
- Peak memory of each program against trivial.c, which opens the terminal
  and ends; heap allocations of the whole process, before main and from main
  on, besides those the C library makes to read the locale's character set at
  the start of main, shown apart (count_alloc.c, preloaded).
- Bytes sent to the terminal for the first screen, for a clear and the title
  screen, and for each bar cell.

The helpers are built at -O2, the programs' own level (mini_mac also with
the C++ runtime linked in statically, as the programs are). The CPU the
script starts on is the one everything runs on (taskset when it is there,
the affinity of this process otherwise).
"""
import os
import pty
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# The answers of the bench's user, and the same as typed at the terminal.
ANSWERS = b"Jo\nMarsh\nEastbrook\nVT\nD\n\n8025550143\n040588\ny\ny\n"
KEYS = b"Jo\rMarsh\rEastbrook\rVT\rD\r\r8025550143\r040588\ry\ry\r"

SIZES_MB = (2, 20, 200)


def fail(message):
    raise SystemExit("bench: " + message)


# ---- running things ---------------------------------------------------------

class Runner:
    def __init__(self):
        self.cpu = sorted(os.sched_getaffinity(0))[0]
        self.taskset = shutil.which("taskset")
        if not self.taskset:
            os.sched_setaffinity(0, {self.cpu})
        self.time = "/usr/bin/time" if os.path.exists("/usr/bin/time") else None

    def prefix(self, argv):
        return [self.taskset, "-c", str(self.cpu)] + argv if self.taskset else argv

    def batch(self, argv, cwd, stdin=None, env=None, peak=False):
        """One run with its standard streams off a terminal: wall seconds,
        user+system seconds, peak kilobytes (when asked for; else 0)."""
        peak_file = os.path.join(cwd, ".peak")
        full = self.prefix(argv)
        if peak:
            if not self.time:
                return 0.0, 0.0, 0
            full = [self.time, "-f", "%M", "-o", peak_file] + full
        start = time.perf_counter()
        proc = subprocess.Popen(full, cwd=cwd, env=env, stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        proc.stdin.write(stdin or b"")
        proc.stdin.close()
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) != 0:
            fail(f"{argv} in {cwd} ended with {os.waitstatus_to_exitcode(status)}")
        kb = read_peak(peak_file) if peak else 0
        return wall, usage.ru_utime + usage.ru_stime, kb

    def terminal(self, argv, cwd, keys=None, env=None, peak=False):
        """One run on a fresh pseudo-terminal. With keys, they are typed once
        the first screen is drawn and quiet (the programs drop what was typed
        before they start), and the wall time counts from then on. Returns
        wall, user+system, peak kilobytes and the bytes the program sent."""
        peak_file = os.path.join(cwd, ".peak")
        full = self.prefix(argv)
        if peak and self.time:
            full = [self.time, "-f", "%M", "-o", peak_file] + full
        start = time.perf_counter()
        pid, master = pty.fork()
        if pid == 0:
            try:
                os.chdir(cwd)
                os.execve(full[0], full, env or os.environ)
            finally:
                os._exit(127)
        received = 0
        typed = keys is None
        while True:
            ready, _, _ = select.select([master], [], [], 0.3 if not typed and received else 60)
            if not ready:
                if typed or not received:
                    os.kill(pid, 9)
                    os.waitpid(pid, 0)
                    fail(f"{argv} on a terminal sent nothing for a minute")
                os.write(master, keys)
                typed = True
                start = time.perf_counter()
                continue
            try:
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
            fail(f"{argv} on a terminal in {cwd} ended with {os.waitstatus_to_exitcode(status)}")
        kb = read_peak(peak_file) if peak and self.time else 0
        return wall, usage.ru_utime + usage.ru_stime, kb, received


def read_peak(path):
    with open(path) as f:
        return int(f.read().split()[-1])


def instructions(argv, cwd, stdin=b""):
    """Instructions of one run under valgrind (callgrind), or None."""
    if not shutil.which("valgrind"):
        return None
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + argv,
                          cwd=cwd, input=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if proc.returncode != 0:
        fail(f"{argv} under valgrind ended with {proc.returncode}")
    found = re.search(rb"Collected : (\d+)", proc.stderr)
    return int(found.group(1)) if found else None


def data_calls(argv, cwd, names, stdin=b""):
    """The reads and writes of the named files, as strace shows them:
    {name: (reads, writes)}, or None without strace."""
    if not shutil.which("strace"):
        return None
    log = os.path.join(cwd, ".strace")
    subprocess.run(["strace", "-f", "-o", log, "-e", "trace=openat,read,write,close"] + argv,
                   cwd=cwd, input=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True)
    fds, counts = {}, {name: [0, 0] for name in names}
    with open(log, errors="replace") as f:
        for line in f:
            line = re.sub(r"^\d+\s+", "", line)
            opened = re.match(r'openat\(AT_FDCWD, "([^"]+)".*= (\d+)$', line)
            if opened:
                if opened.group(1) in counts:
                    fds[int(opened.group(2))] = opened.group(1)
                continue
            call = re.match(r"(read|write|close)\((\d+)", line)
            if call and int(call.group(2)) in fds:
                name = fds[int(call.group(2))]
                if call.group(1) == "close":
                    del fds[int(call.group(2))]
                else:
                    counts[name][0 if call.group(1) == "read" else 1] += 1
    return {name: tuple(c) for name, c in counts.items()}


def terminal_writes(runner, argv, cwd):
    """How many writes a run on a pseudo-terminal makes to the terminal."""
    if not shutil.which("strace"):
        return None
    log = os.path.join(cwd, ".strace-tty")
    runner.terminal(["/usr/bin/env", "strace", "-o", log, "-e", "trace=openat,write"] + argv, cwd)
    tty, writes = None, 0
    with open(log, errors="replace") as f:
        for line in f:
            opened = re.match(r'openat\(AT_FDCWD, "/dev/tty".*= (\d+)$', line)
            if opened:
                tty = int(opened.group(1))
            elif tty is not None and line.startswith(f"write({tty},"):
                writes += 1
    return writes


def ratios(pairs):
    """Median of the per-round ratios of (program, reference) samples."""
    return statistics.median(p / r for p, r in pairs)


def alternate(rounds, first, second):
    """Runs the two in alternating order, `rounds` times each; returns the
    pairs of samples (first's, second's)."""
    pairs = []
    for i in range(rounds):
        if i % 2 == 0:
            a = first()
            b = second()
        else:
            b = second()
            a = first()
        pairs.append((a, b))
    return pairs


# ---- the inputs -------------------------------------------------------------

MACRO_LINES = [
    b"{send FORENAME SURN} name macro for CITY STATE   ;plain text of the macro\r\n",
    b"{send 000-000-0000|} dial string and 0000000000| with ~0000 extension\r\n",
    b"{send 00-00-00|} birthday 000000| and C:\\ZYMRO\\UP c:\\zymro\\CAP paths\r\n",
    b"(Graphics Prompt) {send N|} answer for the graphics question, long enough\r\n",
    b"a line without any placeholder at all, only ordinary words and numbers\r\n",
]


def macro_file(path, size):
    """The five lines above over and over, until at least size bytes."""
    cycle = b"".join(MACRO_LINES)
    whole = size // len(cycle)
    with open(path, "wb") as f:
        chunk = cycle * 1000
        for _ in range(whole // 1000):
            f.write(chunk)
        f.write(cycle * (whole % 1000))
        written = whole * len(cycle)
        for line in MACRO_LINES:
            if written >= size:
                break
            f.write(line)
            written += len(line)


WORDS = ["Harbor", "Gull", "Point", "North", "Mill", "Valley", "Ridge", "Cedar", "Pine", "Lake",
         "Stone", "River", "Bay", "Oak", "Elm", "Summit", "Falls", "Creek", "Meadow", "Bridge",
         "Maple", "Fox", "Hollow", "Glen", "Birch", "Spring", "Iron", "Copper", "Willow", "Aspen",
         "Brook", "Field", "Heron", "Otter", "Moss", "Fern", "Quarry", "Dune", "Cove", "Reef"]


def directories(folder):
    """A distributed directory of 300 boards and a user's directory of 300
    entries that each match one or more of them (every tenth by its first
    word only), so that the merged directory is full at 300 lines."""
    names = []
    i = 0
    while len(names) < 300:
        name = (WORDS[(i * 7) % 40] + " " + WORDS[(i * 13 + i // 40) % 40])[:15]
        if name not in names:
            names.append(name)
        i += 1
    with open(os.path.join(folder, "ZYMRO1.FON"), "wb") as f:
        for k, name in enumerate(names):
            f.write(b"{%s}+++0000000000/Board number %d of the area\r\n" % (name.encode(), k))
    with open(os.path.join(folder, "ZYMRO.FON"), "wb") as f:
        for k in range(300):
            name = names[(k * 7) % 300]
            if k % 10 == 9:
                name = name.split()[0]
            f.write(b"{%s}+++{%07d}==========\r\n" % (name.encode(), k))


def build_helpers(work):
    programs = {}
    for name, compiler, flags in (("floor_mac", "cc", []), ("floor_fon", "cc", []), ("trivial", "cc", []),
                                  ("mini_mac", "c++", ["-std=c++20", "-static-libstdc++", "-static-libgcc"])):
        source = os.path.join(HERE, name + (".cc" if compiler == "c++" else ".c"))
        out = os.path.join(work, name)
        subprocess.run([compiler, "-O2"] + flags + ["-o", out, source], check=True)
        programs[name] = out
    return programs


# ---- the table --------------------------------------------------------------

class Table:
    def __init__(self):
        self.rows = []

    def add(self, label, value, target=None, fmt="{:.3f}"):
        """target: (text, predicate) or None for a figure without one."""
        if value is None:
            self.rows.append((label, "n/a", target[0] if target else "", "not measured"))
            return
        shown = fmt.format(value)
        if target is None:
            self.rows.append((label, shown, "", ""))
        else:
            self.rows.append((label, shown, target[0], "met" if target[1](value) else "NOT MET"))

    def print(self):
        width = max(len(r[0]) for r in self.rows)
        print(f"{'figure':{width}}  {'value':>12}  {'target':12}  result")
        for label, shown, target, result in self.rows:
            print(f"{label:{width}}  {shown:>12}  {target:12}  {result}")


def at_most(limit):
    return (f"<= {limit:g}", lambda v: v <= limit)


def exactly(n):
    return (f"= {n}", lambda v: v == n)


# ---- the measures -----------------------------------------------------------

def measure_macfix(runner, table, helpers, work, build, old_build, sizes, rounds):
    macfix = os.path.join(build, "macfix")
    cpu_ratios = {}
    for mb in sizes:
        folder = os.path.join(work, f"mac{mb}")
        os.mkdir(folder)
        macro_file(os.path.join(folder, "ZYMRO.MAC"), mb * 1024 * 1024)
        runner.batch([macfix, "--batch"], folder, stdin=ANSWERS)
        out = os.path.join(folder, "ZYMROUP.MAC")
        written = os.path.getsize(out)
        ref = os.path.join(folder, "REF.MAC")
        os.rename(out, ref)
        runner.batch([helpers["mini_mac"], "ZYMRO.MAC", "MINI.MAC"], folder)
        if not files_equal(ref, os.path.join(folder, "MINI.MAC")):
            fail(f"mini_mac's output differs from macfix's at {mb} MB")
        if old_build:
            runner.batch([os.path.join(old_build, "macfix"), "--batch"], folder, stdin=ANSWERS)
            if not files_equal(ref, out):
                fail(f"macfix's output differs from {old_build}'s at {mb} MB")
        floor = [helpers["floor_mac"], "ZYMRO.MAC", "FLOOR.MAC", str(written)]
        n = rounds if mb < 200 else max(3, rounds // 2)

        pairs = alternate(n, lambda: runner.batch([macfix, "--batch"], folder, stdin=ANSWERS),
                          lambda: runner.batch(floor, folder))
        if not files_equal(ref, out):
            fail(f"macfix's output changed between runs at {mb} MB")
        cpu_target = at_most(1.05)
        wall_target = at_most(1.08) if mb == 20 else None
        cpu_ratios[("batch", mb)] = ratios([(a[1], b[1]) for a, b in pairs])
        table.add(f"macfix {mb} MB batch / floor, CPU", cpu_ratios[("batch", mb)], cpu_target)
        table.add(f"macfix {mb} MB batch / floor, wall", ratios([(a[0], b[0]) for a, b in pairs]), wall_target)

        pairs = alternate(n, lambda: runner.terminal([macfix], folder, keys=KEYS),
                          lambda: runner.terminal(floor, folder))
        if not files_equal(ref, out):
            fail(f"macfix's output on a terminal differs from the batch run's at {mb} MB")
        cpu_ratios[("terminal", mb)] = ratios([(a[1], b[1]) for a, b in pairs])
        table.add(f"macfix {mb} MB terminal / floor, CPU", cpu_ratios[("terminal", mb)], cpu_target)
        table.add(f"macfix {mb} MB terminal / floor, wall", ratios([(a[0], b[0]) for a, b in pairs]),
                  wall_target)

        if mb == sizes[0]:
            calls = data_calls([macfix, "--batch"], folder, ["ZYMRO.MAC", "ZYMROUP.MAC"], stdin=ANSWERS)
            floor_calls = data_calls(floor, folder, ["ZYMRO.MAC", "FLOOR.MAC"])
            if calls and floor_calls:
                same = (calls["ZYMRO.MAC"] == floor_calls["ZYMRO.MAC"]
                        and calls["ZYMROUP.MAC"] == floor_calls["FLOOR.MAC"])
                print(f"reads/writes of the data files at {mb} MB: macfix {calls}, floor {floor_calls}"
                      f" ({'the same' if same else 'NOT the same'})")
                table.add(f"macfix {mb} MB: data reads and writes the floor's", 1 if same else 0, exactly(1),
                          fmt="{:d}")

    # Linear growth: the CPU ratio at the other sizes against the one at 20 MB.
    for mode in ("batch", "terminal"):
        for mb in sizes:
            if mb != 20 and ("batch", 20) in cpu_ratios:
                table.add(f"macfix {mode} CPU ratio, {mb} MB / 20 MB",
                          cpu_ratios[(mode, mb)] / cpu_ratios[(mode, 20)],
                          ("0.95 to 1.05", lambda v: 0.95 <= v <= 1.05))

    # Instructions: at the two smaller sizes, to see the growth.
    per_mb = []
    for mb in sizes[:2]:
        folder = os.path.join(work, f"mac{mb}")
        written = os.path.getsize(os.path.join(folder, "REF.MAC"))
        mine = instructions([macfix, "--batch"], folder, stdin=ANSWERS)
        floor = instructions([helpers["floor_mac"], "ZYMRO.MAC", "FLOOR.MAC", str(written)], folder)
        mini = instructions([helpers["mini_mac"], "ZYMRO.MAC", "MINI.MAC"], folder)
        if mine is None:
            table.add(f"macfix {mb} MB, instructions", None)
            continue
        table.add(f"macfix {mb} MB, million instructions", mine / 1e6)
        table.add(f"floor {mb} MB, million instructions", floor / 1e6)
        table.add(f"plain substitutions {mb} MB, million instructions", mini / 1e6)
        table.add(f"macfix {mb} MB / plain substitutions, instructions", mine / mini, at_most(1.0))
        table.add(f"macfix {mb} MB / floor, instructions", mine / floor)
        per_mb.append(mine / mb)
    if len(per_mb) == 2:
        table.add("macfix instructions per MB, 20 MB / 2 MB", per_mb[1] / per_mb[0],
                  ("0.95 to 1.05", lambda v: 0.95 <= v <= 1.05))


def measure_fonfix(runner, table, helpers, work, build, old_build, rounds):
    fonfix = os.path.join(build, "fonfix")
    folder = os.path.join(work, "fon")
    os.mkdir(folder)
    directories(folder)
    runner.batch([fonfix, "--batch"], folder)
    out = os.path.join(folder, "ZYMROUP.FON")
    merged = read(out)
    if len(merged.split(b"\r\n")) - 1 != 300:
        fail("the bench's merged directory is not 300 lines")
    if old_build:
        runner.batch([os.path.join(old_build, "fonfix"), "--batch"], folder)
        if read(out) != merged:
            fail(f"fonfix's output differs from {old_build}'s")

    table.add("fonfix 300 lines batch, million instructions",
              scaled(instructions([fonfix, "--batch"], folder)), at_most(3.0))
    if shutil.which("valgrind"):
        log = os.path.join(work, "fonfix-tty.callgrind")
        runner.terminal(["/usr/bin/env", "valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                         "--log-file=" + log, fonfix], folder)
        found = re.search(r"Collected : (\d+)", open(log).read())
        table.add("fonfix 300 lines terminal, million instructions",
                  int(found.group(1)) / 1e6 if found else None, at_most(3.0))
    _, _, _, drawn = runner.terminal([fonfix], folder)
    if read(out) != merged:
        fail("fonfix's output on a terminal differs from the batch run's")
    writes = terminal_writes(runner, [fonfix], folder) or max(1, drawn // 64)
    floor = [helpers["floor_fon"], str(len(merged)), str(drawn), str(writes)]
    pairs = alternate(rounds * 2, lambda: runner.terminal([fonfix], folder), lambda: runner.terminal(floor, folder))
    table.add("fonfix 300 lines terminal / its floor, wall", ratios([(a[0], b[0]) for a, b in pairs]),
              at_most(1.3))
    table.add("fonfix 300 lines terminal / its floor, CPU", ratios([(a[1], b[1]) for a, b in pairs]))
    calls = data_calls([fonfix, "--batch"], folder, ["ZYMRO1.FON", "ZYMRO.FON", "ZYMROUP.FON"])
    floor_calls = data_calls([helpers["floor_fon"], str(len(merged)), "0", "0"], folder,
                             ["ZYMRO1.FON", "ZYMRO.FON", "ZYMROUP.FON"])
    if calls and floor_calls:
        print(f"reads/writes of the directories: fonfix {calls}, floor {floor_calls}; "
              f"terminal: {drawn} bytes in {writes} writes")
    return folder


def scaled(count):
    return None if count is None else count / 1e6


def measure_memory(runner, table, helpers, work, build, fon_folder):
    folder = os.path.join(work, "mac2")
    trivial = helpers["trivial"]
    counter = os.path.join(build, "obj", "bench", "libcount_alloc.so")
    if runner.time:
        t_batch = statistics.median(runner.batch([trivial], folder, peak=True)[2] for _ in range(5))
        t_tty = statistics.median(runner.terminal([trivial], folder, peak=True)[2] for _ in range(5))
        for name, argv, cwd, stdin, keys in (("macfix", [os.path.join(build, "macfix")], folder, ANSWERS, KEYS),
                                             ("fonfix", [os.path.join(build, "fonfix")], fon_folder, None, None)):
            b = statistics.median(runner.batch(argv + ["--batch"], cwd, stdin=stdin, peak=True)[2]
                                  for _ in range(3))
            t = statistics.median(runner.terminal(argv, cwd, keys=keys, peak=True)[2] for _ in range(3))
            table.add(f"{name} peak memory batch / trivial program, {b} / {t_batch} kB", b / t_batch, at_most(1.2))
            table.add(f"{name} peak memory terminal / trivial program, {t} / {t_tty} kB", t / t_tty,
                      at_most(1.2))
    else:
        table.add("peak memory", None)
    if not os.path.exists(counter):
        table.add("heap allocations", None)
        return
    for name, argv, cwd, stdin, keys in (("macfix", [os.path.join(build, "macfix")], folder, ANSWERS, KEYS),
                                         ("fonfix", [os.path.join(build, "fonfix")], fon_folder, None, None)):
        for mode in ("batch", "terminal"):
            log = os.path.join(work, f"{name}-{mode}.alloc")
            env = dict(os.environ, LD_PRELOAD=counter, ZYMRO_ALLOC_LOG=log)
            if mode == "batch":
                runner.batch(argv + ["--batch"], cwd, stdin=stdin, env=env)
            else:
                runner.terminal(argv, cwd, keys=keys, env=env)
            before, after, set_up = (int(x) for x in read(log).split())
            table.add(f"{name} {mode}, heap allocations before main", before, exactly(0), fmt="{:d}")
            table.add(f"{name} {mode}, heap allocations from main on", after, exactly(0), fmt="{:d}")
            table.add(f"{name} {mode}, heap allocations reading the locale at start, apart", set_up,
                      fmt="{:d}")


def measure_terminal_bytes(runner, table, build, work):
    """The first screen of macfix (the clear, the title and the first
    prompt, up to where it waits), and the bytes for each bar cell."""
    folder = os.path.join(work, "mac2")
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.execv(os.path.join(build, "macfix"), ["macfix"])
    first = 0
    while True:
        ready, _, _ = select.select([master], [], [], 0.5 if first else 30)
        if not ready:
            break
        first += len(os.read(master, 65536))
    os.write(master, b"\x03")
    try:
        while os.read(master, 65536):
            pass
    except OSError:
        pass
    os.waitpid(pid, 0)
    os.close(master)
    table.add("macfix first screen (clear, questionnaire's first prompt), bytes", first, fmt="{:d}")
    table.add("macfix clear and title screen, bytes", title_screen_bytes(build, work), at_most(1100),
              fmt="{:d}")

    cells = os.path.join(work, "cells")
    os.mkdir(cells)
    drawn = {}
    for n in (0, 90):
        with open(os.path.join(cells, "ZYMRO1.FON"), "wb") as out:
            out.write(b"".join(b"line %d\r\n" % i for i in range(n)))
        with open(os.path.join(cells, "ZYMRO.FON"), "wb") as out:
            out.write(b"")
        drawn[n] = runner.terminal([os.path.join(build, "fonfix")], cells)[3]
    table.add("fonfix whole run on empty directories, bytes", drawn[0], fmt="{:d}")
    # 90 loading lines draw 45 cells (44 and the closing one), and 90
    # written lines draw 44 cells and 45 lead cells.
    table.add("bytes per drawn bar cell", (drawn[90] - drawn[0]) / (45 + 44 + 45 - 1), fmt="{:.1f}")


def title_screen_bytes(build, work):
    """What macfix sends from the confirmation on, over an empty ZYMRO.MAC:
    the clear, the title screen with its empty bar, and the give-back."""
    folder = os.path.join(work, "title")
    os.mkdir(folder)
    with open(os.path.join(folder, "ZYMRO.MAC"), "wb"):
        pass

    def drain(master, quiet):
        got = 0
        while True:
            ready, _, _ = select.select([master], [], [], quiet)
            if not ready:
                return got
            try:
                chunk = os.read(master, 65536)
            except OSError:
                return got
            if not chunk:
                return got
            got += len(chunk)

    pid, master = pty.fork()
    if pid == 0:
        os.chdir(folder)
        os.execv(os.path.join(build, "macfix"), ["macfix"])
    drain(master, 0.5)
    confirm = KEYS.rindex(b"y\r")
    for key in KEYS[:confirm]:
        os.write(master, bytes([key]))
        drain(master, 0.05)
    drain(master, 0.3)
    os.write(master, KEYS[confirm:])
    sent = drain(master, 2.0)
    os.waitpid(pid, 0)
    os.close(master)
    return sent


def read(path):
    with open(path, "rb") as f:
        return f.read()


def files_equal(a, b):
    if os.path.getsize(a) != os.path.getsize(b):
        return False
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            x, y = fa.read(1 << 20), fb.read(1 << 20)
            if x != y:
                return False
            if not x:
                return True


def main():
    args = sys.argv[1:]
    quick = "--quick" in args
    args = [a for a in args if a != "--quick"]
    old_build = None
    if "--compare" in args:
        i = args.index("--compare")
        if i + 1 >= len(args):
            fail("--compare needs a build folder")
        old_build = os.path.abspath(args[i + 1])
        del args[i:i + 2]
    build = os.path.abspath(args[0] if args else os.path.join(ROOT, "build"))
    for program in ("macfix", "fonfix"):
        if not os.path.exists(os.path.join(build, program)):
            fail(f"no {program} in {build}")
    # The pseudo-terminal runs draw their screens only on a terminal that can
    # place the cursor; without TERM they would run in line mode.
    if os.environ.get("TERM", "") in ("", "dumb"):
        os.environ["TERM"] = "xterm"
    runner = Runner()
    work = tempfile.mkdtemp(prefix="zymro-bench-")
    try:
        helpers = build_helpers(work)
        table = Table()
        sizes = SIZES_MB[:2] if quick else SIZES_MB
        rounds = 3 if quick else 9
        measure_macfix(runner, table, helpers, work, build, old_build, sizes, rounds)
        fon_folder = measure_fonfix(runner, table, helpers, work, build, old_build, rounds)
        measure_memory(runner, table, helpers, work, build, fon_folder)
        measure_terminal_bytes(runner, table, build, work)
        print()
        print(f"(ratios are medians of per-round ratios, on CPU {runner.cpu}"
              f"{' pinned with taskset' if runner.taskset else ''}; on a terminal the wall time of"
              " macfix counts from the answers typed)")
        table.print()
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
