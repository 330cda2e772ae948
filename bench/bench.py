#!/usr/bin/env python3
"""Measures both programs against their references in one run and prints a
table: each figure, its target and whether it is met. It is a measurement,
not a test: it fails only when a program fails or writes other bytes than
its reference, never because a machine is slow.

  bench/bench.py [BUILD_DIR] [--quick] [--compare OLD_BUILD_DIR] [--refs DIR]

  BUILD_DIR   the build folder holding macfix and fonfix (default: build)
  --quick     the 2 MiB sets at one stack alignment, no 200 MiB set, fewer
              timed rounds
  --compare   also run OLD_BUILD_DIR's programs on every set and check that
              the outputs are byte for byte the same
  --refs      a folder of other reference programs (floor.c, peer.cc,
              scan_copy.c) to check the bench's own against: they are run
              beside them on the same sets and their figures shown. By
              default the shared/bench folder beside the source tree or one
              level further up, when there is one; without it the check is
              left out.

The references are the bench's own, in this folder, built into a scratch
folder at every run: floor.c (the mandated reads and writes, nothing else),
peer.cc (the same passes done plainly), scan_copy.c (the copy-through bound)
and gen.py (the data sets).

What is measured:
- Instructions per MiB (valgrind's callgrind, whole process) of macfix and
  of the peer (peer.cc, the same passes done plainly over the same I/O,
  built at -O3), on three data sets of 2 MiB: gen (generated lines, one in
  three with a placeholder), dense (four in five) and examples (the sample
  macro file repeated). The start-up (the same program on an empty
  ZYMRO.MAC) is taken off, and each figure is the median over 4 stack
  alignments (the size of the environment moves the stack by 16 bytes at a
  time, and with it the alignment of the buffers that memchr and memcpy
  see). The peer's output is checked to be macfix's, byte for byte, on
  every set. The floor (floor.c: the mandated reads and writes, nothing
  else) and the copy-through bounds (scan_copy.c: the floor's I/O and the
  classification of every byte, with SSE2 and with AVX2) are shown beside
  them on each set. With other references (--refs), theirs are run on the
  same sets and shown beside the bench's own.
- The growth: instructions per MiB on gen at 200 MiB against 2 MiB, at the
  same stack alignment.
- Wall time and user+system CPU against the floor on 20 MiB of gen, in a
  batch run (and the peer's, in the same rounds) and on a pseudo-terminal:
  21 rounds, the order alternated from
  round to round, each process pinned to one CPU (sched_setaffinity in the
  child before exec, as taskset does, with no program in between); the
  median of the per-round ratios with their interquartile range.
- The reads and writes of the data files, as strace shows them, against the
  floor's: the same reads of the input, and the output written in whole
  128-byte blocks and a last short one, synced as often as the floor syncs
  (the floor syncs when the program does: FLOOR_SYNC).
- fonfix on full directories (gen.py fon): instructions in a batch run and on
  a pseudo-terminal, and wall time on a pseudo-terminal against its floor
  (floor_fon.c: the same reads and writes of the three files, and as many
  bytes to the terminal in as many writes).
- Peak memory of each program measured on the program itself: its own
  high-water mark (VmHWM) read at its exit, the process stopped there by
  ptrace, against trivial.c (opens the terminal and ends) measured the same
  way. (The wait status's ru_maxrss would count the memory of whatever
  process forked it before the exec: Python's here, taskset's or time's in
  a wrapper.)
- Heap allocations of the whole process, before main and from main on,
  besides those the C library makes to read the locale's character set at
  the start of main, shown apart (count_alloc.c, preloaded).
- Bytes sent to the terminal for the first screen, for the questionnaire's
  screen, for a clear and the title
  screen, and for each bar cell.
"""
import ctypes
import os
import pty
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

def sample_answers():
    """The sample answers of the tests (tests/support/sample_answers.h, their
    one source): each question's answer as typed and as the questionnaire
    keeps it (None for the confirmation)."""
    with open(os.path.join(ROOT, "tests", "support", "sample_answers.h")) as f:
        rows = re.findall(r'\{"(\w+)", "((?:[^"\\]|\\.)*)", (?:"((?:[^"\\]|\\.)*)"|nullptr)\}',
                          f.read())
    if not rows:
        fail("tests/support/sample_answers.h: no sample answers")
    unescape = lambda text: text.replace("\\\\", "\\")
    return [(field, unescape(typed), None if kept == "" and field == "Confirmation" else unescape(kept))
            for field, typed, kept in rows]


# The answers of the bench's user as lines of a batch run, and as typed at
# the terminal; the peer takes them as they stand in the output (the
# directories completed, the graphics answer reduced to its letter).
ANSWERS = b"".join(typed.encode() + b"\n" for _, typed, _ in sample_answers())
KEYS = ANSWERS.replace(b"\n", b"\r")
PEER_ANSWERS = [kept for _, _, kept in sample_answers() if kept is not None]

MIB = 1024 * 1024
SETS = ("gen", "dense", "examples")
# Environment padding: the stack moves by 16 bytes per step.
PADS = (0, 16, 32, 48)


def fail(message):
    raise SystemExit("bench: " + message)


# ---- running things ---------------------------------------------------------

class Runner:
    """Runs each measured process pinned to one CPU, set in the child itself
    before the exec (taskset's own call), so that nothing stands between the
    measurement and the program."""

    def __init__(self):
        self.cpu = sorted(os.sched_getaffinity(0))[-1]

    def pin(self):
        os.sched_setaffinity(0, {self.cpu})

    def batch(self, argv, cwd, stdin=None, env=None):
        """One run with its standard streams off a terminal: wall seconds and
        user+system seconds."""
        start = time.perf_counter()
        proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True, preexec_fn=self.pin)
        proc.stdin.write(stdin or b"")
        proc.stdin.close()
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) != 0:
            fail(f"{argv} in {cwd} ended with {os.waitstatus_to_exitcode(status)}")
        return wall, usage.ru_utime + usage.ru_stime

    def terminal(self, argv, cwd, keys=None, env=None, trace=None):
        """One run on a new pseudo-terminal. With keys, they are typed once
        the first screen is drawn and quiet (the programs drop what was typed
        before they start), and the wall time counts from then on. Returns
        wall, user+system and the bytes the program sent. With trace (a
        Tracer), the child is traced and trace.peak holds its high-water
        mark afterwards."""
        start = time.perf_counter()
        pid, master = pty.fork()
        if pid == 0:
            try:
                os.chdir(cwd)
                self.pin()
                if trace:
                    trace.child()
                os.execve(argv[0], argv, env or os.environ)
            finally:
                os._exit(127)
        if trace:
            trace.started(pid)
        received = 0
        typed = keys is None
        last = start
        status = usage = None
        while status is None:
            ready, _, _ = select.select([master], [], [], 0.05)
            now = time.perf_counter()
            if ready:
                try:
                    chunk = os.read(master, 65536)
                except OSError:
                    chunk = b""
                if not chunk:
                    break  # the terminal's last user closed it
                received += len(chunk)
                last = now
                continue
            if trace:
                status, usage = trace.poll(pid)
            if not typed and received and now - last >= 0.3:
                os.write(master, keys)
                typed = True
                start = now
            if status is None and now - last > 60:
                os.kill(pid, 9)
                os.waitpid(pid, 0)
                fail(f"{argv} on a terminal sent nothing for a minute")
        while status is None:
            _, got, got_usage = os.wait4(pid, 0)
            if trace and os.WIFSTOPPED(got):
                trace.handle(pid, got)
            else:
                status, usage = got, got_usage
        wall = time.perf_counter() - start
        os.close(master)
        if os.waitstatus_to_exitcode(status) != 0:
            fail(f"{argv} on a terminal in {cwd} ended with {os.waitstatus_to_exitcode(status)}")
        return wall, usage.ru_utime + usage.ru_stime, received


class Tracer:
    """The high-water mark of a program's own memory (VmHWM), read while it
    is stopped at its exit (ptrace's exit event), before its memory goes."""
    PTRACE_TRACEME, PTRACE_CONT, PTRACE_SETOPTIONS = 0, 7, 0x4200
    PTRACE_O_TRACEEXIT, PTRACE_O_EXITKILL = 0x40, 0x100000
    PTRACE_EVENT_EXIT = 6

    def __init__(self):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
        self.libc.ptrace.restype = ctypes.c_long
        self.peak = None

    def child(self):
        if self.libc.ptrace(self.PTRACE_TRACEME, 0, None, None) != 0:
            os._exit(126)

    def started(self, pid):
        """The child stops at its exec; set the options and let it go."""
        _, status = os.waitpid(pid, 0)
        if not os.WIFSTOPPED(status) or os.WSTOPSIG(status) != signal.SIGTRAP:
            fail(f"the traced child did not stop at its exec ({status})")
        options = self.PTRACE_O_TRACEEXIT | self.PTRACE_O_EXITKILL
        self.libc.ptrace(self.PTRACE_SETOPTIONS, pid, None, ctypes.c_void_p(options))
        self.libc.ptrace(self.PTRACE_CONT, pid, None, None)
        self.peak = None

    def handle(self, pid, status):
        """A stop of the traced child: reads the mark at the exit event,
        passes any signal on."""
        sig = os.WSTOPSIG(status)
        if sig == signal.SIGTRAP and (status >> 16) == self.PTRACE_EVENT_EXIT:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        self.peak = int(line.split()[1])
            sig = 0
        self.libc.ptrace(self.PTRACE_CONT, pid, None, ctypes.c_void_p(sig))

    def poll(self, pid):
        """(status, usage) once the child has ended, else (None, None)."""
        got, status, usage = os.wait4(pid, os.WNOHANG)
        if got == 0:
            return None, None
        if os.WIFSTOPPED(status):
            self.handle(pid, status)
            return None, None
        return status, usage

    def batch(self, runner, argv, cwd, stdin=None, env=None):
        def pre():
            runner.pin()
            self.child()
        proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True, preexec_fn=pre)
        self.started(proc.pid)
        proc.stdin.write(stdin or b"")
        proc.stdin.close()
        while True:
            _, status, _ = os.wait4(proc.pid, 0)
            if not os.WIFSTOPPED(status):
                break
            self.handle(proc.pid, status)
        if os.waitstatus_to_exitcode(status) != 0:
            fail(f"{argv} traced in {cwd} ended with {os.waitstatus_to_exitcode(status)}")
        return self.peak


def padded_env(pad, base=None):
    env = dict(base or os.environ)
    env["ZYMRO_BENCH_PAD"] = "x" * pad
    return env


def instructions(argv, cwd, stdin=b"", env=None):
    """Instructions of one whole run under callgrind, or None."""
    if not shutil.which("valgrind"):
        return None
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + argv,
                          cwd=cwd, input=stdin, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if proc.returncode != 0:
        fail(f"{argv} under valgrind ended with {proc.returncode}")
    found = re.search(rb"Collected : (\d+)", proc.stderr)
    return int(found.group(1)) if found else None


def per_mib(argv, folder, empty, stdin, pads):
    """Million instructions per MiB of the input in folder, the start-up
    (the same run in the folder of an empty input) taken off: the median
    over the stack alignments, and the figure at each alignment."""
    size = os.path.getsize(os.path.join(folder, "ZYMRO.MAC")) / MIB
    figures = []
    for pad in pads:
        env = padded_env(pad)
        whole = instructions(argv, folder, stdin, env)
        start = instructions(argv, empty, stdin, env)
        if whole is None or start is None:
            return None, []
        figures.append((whole - start) / size / 1e6)
    return statistics.median(figures), figures


def strace_calls(argv, cwd, names, stdin=b"", env=None):
    """The calls on the named files, as strace shows them: {name: {"read":
    [returned sizes], "write": [requested sizes], "sync": count}}, or None
    without strace. Each open of a file starts a new list of reads."""
    if not shutil.which("strace"):
        return None
    log = os.path.join(cwd, ".strace")
    subprocess.run(["strace", "-f", "-o", log, "-e",
                    "trace=openat,open,read,write,close,fdatasync,fsync"] + argv,
                   cwd=cwd, input=stdin, env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    fds, calls = {}, {name: {"opens": 0, "read": [], "write": [], "sync": 0} for name in names}
    with open(log, errors="replace") as f:
        for line in f:
            line = re.sub(r"^\d+\s+", "", line)
            opened = re.match(r'open(?:at)?\((?:AT_FDCWD, )?"([^"]+)".*= (\d+)$', line)
            if opened:
                if opened.group(1) in calls:
                    fds[int(opened.group(2))] = opened.group(1)
                    calls[opened.group(1)]["opens"] += 1
                continue
            call = re.match(r"(read|write|close|fdatasync|fsync)\((\d+)(.*)= (-?\d+)", line)
            if not call or int(call.group(2)) not in fds:
                continue
            name = fds[int(call.group(2))]
            kind = call.group(1)
            if kind == "close":
                del fds[int(call.group(2))]
            elif kind == "read":
                calls[name]["read"].append(int(call.group(4)))
            elif kind == "write":
                calls[name]["write"].append(int(re.search(r", (\d+)\)\s*$", call.group(3)).group(1)))
            else:
                calls[name]["sync"] += 1
    return calls


def blocks(sizes):
    """Whether the writes are whole 128-byte blocks and at most a last
    shorter one."""
    return all(n == 128 for n in sizes[:-1]) and (not sizes or 0 < sizes[-1] <= 128)


def ratios(pairs):
    """The median of the per-round ratios of (program, reference) samples,
    with their lower and upper quartiles."""
    values = sorted(p / r for p, r in pairs)
    if len(values) < 4:
        return values[len(values) // 2], values[0], values[-1]
    q = statistics.quantiles(values, n=4)
    return statistics.median(values), q[0], q[2]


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


# ---- the inputs and the helpers ----------------------------------------------

def find_refs(given):
    """The folder of the references to check the bench's own against, or
    None."""
    candidates = [given] if given else [os.path.join(ROOT, "..", "shared", "bench"),
                                        os.path.join(ROOT, "..", "..", "shared", "bench")]
    for folder in candidates:
        if folder and all(os.path.exists(os.path.join(folder, f))
                          for f in ("floor.c", "peer.cc", "scan_copy.c")):
            return os.path.abspath(folder)
    if given:
        fail(f"{given}: no floor.c, peer.cc and scan_copy.c there")
    return None


def build_helpers(work, refs):
    """The bench's own references and helpers, and those of refs (if any)
    as other_floor, other_peer and other_scan_copy, into the scratch folder.
    The peers are built at -O3 with the C++ runtime linked in statically, as
    the programs are."""
    programs = {}
    builds = [("floor", "cc", os.path.join(HERE, "floor.c"), ["-O3"]),
              ("scan_copy", "cc", os.path.join(HERE, "scan_copy.c"), ["-O3"]),
              ("peer", "c++", os.path.join(HERE, "peer.cc"),
               ["-O3", "-std=c++20", "-static-libstdc++", "-static-libgcc"]),
              ("floor_fon", "cc", os.path.join(HERE, "floor_fon.c"), ["-O3"]),
              ("trivial", "cc", os.path.join(HERE, "trivial.c"), ["-O3"])]
    if refs:
        builds += [("other_floor", "cc", os.path.join(refs, "floor.c"), ["-O3"]),
                   ("other_scan_copy", "cc", os.path.join(refs, "scan_copy.c"), ["-O3"]),
                   ("other_peer", "c++", os.path.join(refs, "peer.cc"),
                    ["-O3", "-std=c++20", "-static-libstdc++", "-static-libgcc"])]
    for name, compiler, source, flags in builds:
        out = os.path.join(work, name)
        subprocess.run([compiler] + flags + ["-o", out, source], check=True)
        programs[name] = out
    return programs


def table_lines():
    """How many lines fonfix's table holds: the program's own constant."""
    with open(os.path.join(ROOT, "fonfix", "directory_table.h")) as f:
        found = re.search(r"constexpr int kTableLines = (\d+);", f.read())
    if not found:
        fail("fonfix/directory_table.h: no kTableLines")
    return int(found.group(1))


def gen(*args):
    subprocess.run([sys.executable, os.path.join(HERE, "gen.py")] + [str(a) for a in args],
                   check=True, stdout=subprocess.DEVNULL)


def make_sets(work, quick):
    """The folders of the data sets, each with its ZYMRO.MAC."""
    folders = {}

    def folder(name):
        path = os.path.join(work, name)
        os.mkdir(path)
        folders[name] = path
        return os.path.join(path, "ZYMRO.MAC")

    gen("mac", 2, folder("gen"))
    gen("mac", 2, folder("dense"), 0.8)
    sample = read(os.path.join(ROOT, "examples", "ZYMRO.MAC"))
    sample = sample[:sample.index(b"\x1a")] if b"\x1a" in sample else sample
    with open(folder("examples"), "wb") as f:
        f.write(sample * -(-2 * MIB // len(sample)))
    gen("mac", 20, folder("gen20"))
    if not quick:
        gen("mac", 200, folder("gen200"))
    with open(folder("empty"), "wb"):
        pass
    return folders


# ---- the table --------------------------------------------------------------

class Table:
    def __init__(self):
        self.rows = []

    def add(self, label, value, target=None, fmt="{:.3f}", spread=None):
        """target: (text, predicate) or None for a figure without one;
        spread: (low, high) shown after the value."""
        if value is None:
            self.rows.append((label, "not measured", target[0] if target else "", ""))
            return
        shown = fmt.format(value)
        if spread:
            shown += " [" + fmt.format(spread[0]) + "-" + fmt.format(spread[1]) + "]"
        if target is None:
            self.rows.append((label, shown, "", ""))
        else:
            self.rows.append((label, shown, target[0], "met" if target[1](value) else "NOT MET"))

    def print(self):
        width = max(len(r[0]) for r in self.rows)
        shown = max(len(r[1]) for r in self.rows)
        print(f"{'figure':{width}}  {'value':>{shown}}  {'target':14}  result")
        for label, value, target, result in self.rows:
            print(f"{label:{width}}  {value:>{shown}}  {target:14}  {result}")


def at_most(limit):
    return (f"<= {limit:g}", lambda v: v <= limit)


def exactly(n):
    return (f"= {n}", lambda v: v == n)


def within(centre, share):
    return (f"{centre:g} +- {share:g}", lambda v: abs(v - centre) <= share)


# ---- the measures -----------------------------------------------------------

def macfix_outputs(runner, helpers, folders, build, old_build):
    """macfix's output on every set, kept as MACFIX.MAC; the peer's and the
    old build's are checked against it."""
    macfix = os.path.join(build, "macfix")
    for name, folder in folders.items():
        out = os.path.join(folder, "ZYMROUP.MAC")
        runner.batch([macfix, "--batch"], folder, stdin=ANSWERS)
        os.rename(out, os.path.join(folder, "MACFIX.MAC"))
        if name in SETS or name == "empty":
            for peer in ("peer", "other_peer"):
                if peer not in helpers:
                    continue
                runner.batch(peer_argv(helpers, peer), folder)
                if not files_equal(out, os.path.join(folder, "MACFIX.MAC")):
                    fail(f"the {peer.replace('_', ' ')}'s output differs from macfix's on {name}")
        if old_build:
            runner.batch([os.path.join(old_build, "macfix"), "--batch"], folder, stdin=ANSWERS)
            if not files_equal(out, os.path.join(folder, "MACFIX.MAC")):
                fail(f"macfix's output differs from {old_build}'s on {name}")


def peer_argv(helpers, peer):
    """The bench's own peer takes the answers; another is built with them."""
    return [helpers[peer]] + (PEER_ANSWERS if peer == "peer" else [])


def measure_instructions(table, helpers, folders, build, quick):
    """macfix beside the peer, the floor and the copy-through bounds on each
    set; with other references, theirs beside the bench's own."""
    macfix = [os.path.join(build, "macfix"), "--batch"]
    pads = PADS[:1] if quick else PADS
    empty = folders["empty"]
    detail = []
    others = []
    for name in SETS:
        folder = folders[name]
        mine, mine_each = per_mib(macfix, folder, empty, ANSWERS, pads)
        if mine is None:
            table.add(f"macfix {name}, M instructions per MiB", None)
            continue
        peer, peer_each = per_mib(peer_argv(helpers, "peer"), folder, empty, b"", pads)
        floor, _ = per_mib([helpers["floor"], "ZYMRO.MAC", "FLOOR.MAC"], folder, empty, b"", pads[:1])
        sse2, _ = per_mib([helpers["scan_copy"], "ZYMRO.MAC", "SCAN.MAC", "1"], folder, empty, b"",
                          pads[:1])
        avx2, _ = per_mib([helpers["scan_copy"], "ZYMRO.MAC", "SCAN.MAC", "2"], folder, empty, b"",
                          pads[:1])
        detail.append(f"{name}: macfix {' '.join(f'{x:.2f}' for x in mine_each)},"
                      f" peer {' '.join(f'{x:.2f}' for x in peer_each)}")
        table.add(f"{name}: floor, M instructions per MiB", floor)
        table.add(f"{name}: copy-through bound SSE2 / AVX2, M instructions per MiB", sse2,
                  spread=None, fmt="{:.2f}")
        table.rows[-1] = (table.rows[-1][0], f"{sse2:.2f} / {avx2:.2f}", "", "")
        table.add(f"{name}: peer, M instructions per MiB", peer)
        table.add(f"{name}: macfix, M instructions per MiB (<= peer's)", mine,
                  (f"<= {peer:.2f}", lambda v, p=peer: v <= p))
        table.add(f"{name}: macfix, M instructions per MiB (aim)", mine, at_most(6.0))
        if "other_peer" in helpers:
            other = [per_mib(peer_argv(helpers, "other_peer"), folder, empty, b"", pads[:1])[0],
                     per_mib([helpers["other_floor"], "ZYMRO.MAC", "FLOOR.MAC"], folder, empty, b"",
                             pads[:1])[0],
                     per_mib([helpers["other_scan_copy"], "ZYMRO.MAC", "SCAN.MAC", "1"], folder, empty,
                             b"", pads[:1])[0],
                     per_mib([helpers["other_scan_copy"], "ZYMRO.MAC", "SCAN.MAC", "2"], folder, empty,
                             b"", pads[:1])[0]]
            others.append((name, (peer, floor, sse2, avx2), other))
    if not detail:
        return
    print("instructions per MiB at each stack alignment: " + "; ".join(detail))
    for name, own, other in others:
        print(f"check {name}: the bench's own peer / floor / bound SSE2 / bound AVX2 "
              f"{' / '.join(f'{x:.2f}' for x in own)}; the other references' "
              f"{' / '.join(f'{x:.2f}' for x in other)}")
        # The own peer must be no weaker a peer than the other one.
        table.add(f"{name}: own peer against the other references' peer, instructions",
                  own[0] / other[0], at_most(1.05), fmt="{:.3f}")

    # The growth, at one alignment: 200 MiB against 2 MiB.
    if "gen200" in folders:
        small, _ = per_mib(macfix, folders["gen"], empty, ANSWERS, PADS[:1])
        large, _ = per_mib(macfix, folders["gen200"], empty, ANSWERS, PADS[:1])
        table.add("macfix gen, instructions per MiB, 200 MiB / 2 MiB", large / small, within(1.0, 0.01))


def data_calls(table, helpers, folders, build, floor_env):
    """The reads and writes of the data files against the floor's; returns
    whether macfix syncs its output."""
    macfix = [os.path.join(build, "macfix"), "--batch"]
    syncs = None
    for name in ("gen", "examples"):
        folder = folders[name]
        mine = strace_calls(macfix, folder, ["ZYMRO.MAC", "ZYMROUP.MAC"], stdin=ANSWERS)
        if mine is None:
            table.add("data reads and writes the floor's", None)
            return False
        syncs = mine["ZYMROUP.MAC"]["sync"] > 0
        env = dict(os.environ, **floor_env(syncs))
        floor = strace_calls([helpers["floor"], "ZYMRO.MAC", "FLOOR.MAC"], folder,
                             ["ZYMRO.MAC", "FLOOR.MAC"], env=env)
        out, floor_out = mine["ZYMROUP.MAC"], floor["FLOOR.MAC"]
        same_reads = mine["ZYMRO.MAC"]["read"] == floor["ZYMRO.MAC"]["read"] and \
            mine["ZYMRO.MAC"]["opens"] == floor["ZYMRO.MAC"]["opens"]
        written = os.path.getsize(os.path.join(folder, "ZYMROUP.MAC"))
        same_writes = (blocks(out["write"]) and blocks(floor_out["write"])
                       and len(out["write"]) == -(-written // 128) and out["sync"] == floor_out["sync"])
        print(f"{name}: ZYMRO.MAC opened {mine['ZYMRO.MAC']['opens']} times, {len(mine['ZYMRO.MAC']['read'])}"
              f" reads (the floor {floor['ZYMRO.MAC']['opens']}, {len(floor['ZYMRO.MAC']['read'])});"
              f" ZYMROUP.MAC {len(out['write'])} writes of {written} bytes, {out['sync']} syncs"
              f" (the floor {len(floor_out['write'])} writes, {floor_out['sync']} syncs)")
        table.add(f"macfix {name}: reads of the input the floor's", int(same_reads), exactly(1), fmt="{:d}")
        table.add(f"macfix {name}: writes in the floor's blocks, syncs the floor's", int(same_writes),
                  exactly(1), fmt="{:d}")
    return syncs


def measure_time(runner, table, helpers, folders, build, rounds, floor_env):
    macfix = os.path.join(build, "macfix")
    folder = folders["gen20"]
    out = os.path.join(folder, "ZYMROUP.MAC")
    ref = os.path.join(folder, "MACFIX.MAC")
    floor = [helpers["floor"], "ZYMRO.MAC", "FLOOR.MAC"]
    env = dict(os.environ, **floor_env)
    peer_pairs = []
    for mode in ("batch", "terminal"):
        if mode == "batch":
            def floor_and_peer():
                sample = runner.batch(floor, folder, env=env)
                peer_pairs.append((runner.batch(peer_argv(helpers, "peer"), folder), sample))
                return sample
            pairs = alternate(rounds, lambda: runner.batch([macfix, "--batch"], folder, stdin=ANSWERS),
                              floor_and_peer)
            if not files_equal(ref, out):
                fail("the peer's output in the timed runs differs from macfix's")
            runner.batch([macfix, "--batch"], folder, stdin=ANSWERS)
        else:
            pairs = alternate(rounds, lambda: runner.terminal([macfix], folder, keys=KEYS),
                              lambda: runner.terminal(floor, folder, env=env))
        if not files_equal(ref, out):
            fail(f"macfix's output in the timed {mode} runs differs from its first")
        wall = ratios([(a[0], b[0]) for a, b in pairs])
        cpu = ratios([(a[1], b[1]) for a, b in pairs])
        floor_wall = statistics.median(b[0] for _, b in pairs)
        table.add(f"macfix 20 MiB {mode} / floor, wall ({rounds} rounds; floor {floor_wall * 1000:.0f} ms)",
                  wall[0], at_most(1.10), spread=wall[1:])
        table.add(f"macfix 20 MiB {mode} / floor, CPU", cpu[0], spread=cpu[1:])
        if mode == "batch":
            peer_wall = ratios([(a[0], b[0]) for a, b in peer_pairs])
            table.add("peer 20 MiB batch / floor, wall", peer_wall[0], spread=peer_wall[1:])


def measure_fonfix(runner, table, helpers, work, build, old_build, rounds):
    fonfix = os.path.join(build, "fonfix")
    folder = os.path.join(work, "fon")
    os.mkdir(folder)
    lines = table_lines()
    gen("fon", folder, lines)
    runner.batch([fonfix, "--batch"], folder)
    out = os.path.join(folder, "ZYMROUP.FON")
    merged = read(out)
    if len(merged.split(b"\r\n")) - 1 != lines:
        fail(f"the bench's merged directory is not the {lines} lines the table holds")
    if old_build:
        runner.batch([os.path.join(old_build, "fonfix"), "--batch"], folder)
        if read(out) != merged:
            fail(f"fonfix's output differs from {old_build}'s")

    table.add("fonfix full directories batch, M instructions",
              scaled(instructions([fonfix, "--batch"], folder)), at_most(3.0))
    if shutil.which("valgrind"):
        log = os.path.join(work, "fonfix-tty.callgrind")
        runner.terminal([shutil.which("valgrind"), "--tool=callgrind", "--callgrind-out-file=/dev/null",
                         "--log-file=" + log, fonfix], folder)
        found = re.search(r"Collected : (\d+)", open(log).read())
        table.add("fonfix full directories terminal, M instructions",
                  int(found.group(1)) / 1e6 if found else None, at_most(3.0))
    _, _, drawn = runner.terminal([fonfix], folder)
    if read(out) != merged:
        fail("fonfix's output on a terminal differs from the batch run's")
    writes = terminal_writes(runner, [fonfix], folder) or max(1, drawn // 64)
    floor = [helpers["floor_fon"], str(len(merged)), str(drawn), str(writes)]
    pairs = alternate(rounds, lambda: runner.terminal([fonfix], folder), lambda: runner.terminal(floor, folder))
    wall = ratios([(a[0], b[0]) for a, b in pairs])
    table.add("fonfix full directories terminal / its floor, wall", wall[0], at_most(1.3), spread=wall[1:])
    cpu = ratios([(a[1], b[1]) for a, b in pairs])
    table.add("fonfix full directories terminal / its floor, CPU", cpu[0], spread=cpu[1:])
    return folder


def terminal_writes(runner, argv, cwd):
    """How many writes a run on a pseudo-terminal makes to the terminal."""
    if not shutil.which("strace"):
        return None
    log = os.path.join(cwd, ".strace-tty")
    runner.terminal([shutil.which("strace"), "-o", log, "-e", "trace=openat,write"] + argv, cwd)
    tty, writes = None, 0
    with open(log, errors="replace") as f:
        for line in f:
            opened = re.match(r'openat\(AT_FDCWD, "/dev/tty".*= (\d+)$', line)
            if opened:
                tty = int(opened.group(1))
            elif tty is not None and line.startswith(f"write({tty},"):
                writes += 1
    return writes


def scaled(count):
    return None if count is None else count / 1e6


def measure_memory(runner, table, helpers, work, build, mac_folder, fon_folder):
    trivial = helpers["trivial"]
    tracer = Tracer()
    programs = (("macfix", [os.path.join(build, "macfix")], mac_folder, ANSWERS, KEYS),
                ("fonfix", [os.path.join(build, "fonfix")], fon_folder, None, None))

    def peak(argv, cwd, stdin, keys, mode):
        if mode == "batch":
            return tracer.batch(runner, argv, cwd, stdin=stdin)
        runner.terminal(argv, cwd, keys=keys, trace=tracer)
        return tracer.peak

    for mode in ("batch", "terminal"):
        base = statistics.median(peak([trivial], mac_folder, None, None, mode) for _ in range(3))
        for name, argv, cwd, stdin, keys in programs:
            kb = statistics.median(peak(argv + (["--batch"] if mode == "batch" else []), cwd, stdin, keys, mode)
                                   for _ in range(3))
            table.add(f"{name} {mode}, peak memory kB (trivial program {base} kB + 512)", kb,
                      at_most(base + 512), fmt="{:d}")

    # As a user would measure it: /usr/bin/time's maximum resident set of the
    # program it starts (batch runs; the trivial program the same way).
    if os.path.exists("/usr/bin/time"):
        def time_peak(argv, cwd, stdin):
            proc = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, cwd=cwd, input=stdin or b"",
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            if proc.returncode != 0:
                fail(f"{argv} under /usr/bin/time ended with {proc.returncode}")
            return int(proc.stderr.split()[-1])
        base = statistics.median(time_peak([trivial], mac_folder, None) for _ in range(3))
        for name, argv, cwd, stdin, _ in programs:
            kb = statistics.median(time_peak(argv + ["--batch"], cwd, stdin) for _ in range(3))
            table.add(f"{name} batch, /usr/bin/time -f %M kB (trivial program {base} kB + 512)", kb,
                      at_most(base + 512), fmt="{:d}")

    counter = os.path.join(build, "obj", "bench", "libcount_alloc.so")
    if not os.path.exists(counter):
        table.add("heap allocations", None)
        return
    for name, argv, cwd, stdin, keys in programs:
        for mode in ("batch", "terminal"):
            log = os.path.join(work, f"{name}-{mode}.alloc")
            env = dict(os.environ, LD_PRELOAD=counter, ZYMRO_ALLOC_LOG=log)
            if mode == "batch":
                runner.batch(argv + ["--batch"], cwd, stdin=stdin, env=env)
            else:
                runner.terminal(argv, cwd, keys=keys, env=env)
            before, after, set_up = (int(x) for x in read(log).split())
            table.add(f"{name} {mode}, heap allocations (before main + from main on)", before + after,
                      exactly(0), fmt="{:d}")
            table.add(f"{name} {mode}, heap allocations reading the locale at start, apart", set_up,
                      fmt="{:d}")


def measure_terminal_bytes(runner, table, build, work, folder):
    """The first screen of macfix (the clear, the title and the first
    prompt, up to where it waits), and the bytes for each bar cell."""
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
    questionnaire, title = title_screen_bytes(build, work)
    table.add("macfix questionnaire's screen, start to the confirmation, bytes", questionnaire,
              at_most(1300), fmt="{:d}")
    table.add("macfix clear and title screen, bytes", title, at_most(800), fmt="{:d}")
    # Without background-colour erase every cell of the screen is written.
    questionnaire, title = title_screen_bytes(build, work, "screen")
    table.add("macfix questionnaire's screen, TERM=screen, bytes", questionnaire,
              at_most(3200), fmt="{:d}")
    table.add("macfix clear and title screen, TERM=screen, bytes", title, at_most(3000), fmt="{:d}")

    cells = os.path.join(work, "cells")
    os.mkdir(cells)
    drawn = {}
    for n in (0, 90):
        with open(os.path.join(cells, "ZYMRO1.FON"), "wb") as out:
            out.write(b"".join(b"line %d\r\n" % i for i in range(n)))
        with open(os.path.join(cells, "ZYMRO.FON"), "wb") as out:
            out.write(b"")
        drawn[n] = runner.terminal([os.path.join(build, "fonfix")], cells)[2]
    table.add("fonfix whole run on empty directories, bytes", drawn[0], fmt="{:d}")
    # 90 loading lines draw 45 cells (44 and the closing one), and 90
    # written lines draw 44 cells and 45 lead cells.
    table.add("bytes per drawn bar cell", (drawn[90] - drawn[0]) / (45 + 44 + 45 - 1), fmt="{:.1f}")


def title_screen_bytes(build, work, term=None):
    """What macfix sends over an empty ZYMRO.MAC up to the confirmation (the
    questionnaire's screen, every answer typed), and from the confirmation
    on: the clear, the title screen with its empty bar, and the give-back."""
    folder = os.path.join(work, "title" + (term or ""))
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
        if term:
            os.environ["TERM"] = term
        os.execv(os.path.join(build, "macfix"), ["macfix"])
    questionnaire = drain(master, 0.5)
    confirm = KEYS.rindex(b"y\r")
    for key in KEYS[:confirm]:
        os.write(master, bytes([key]))
        questionnaire += drain(master, 0.05)
    questionnaire += drain(master, 0.3)
    os.write(master, KEYS[confirm:])
    sent = drain(master, 2.0)
    os.waitpid(pid, 0)
    os.close(master)
    return questionnaire, sent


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
    options = {}
    for option in ("--compare", "--refs"):
        if option in args:
            i = args.index(option)
            if i + 1 >= len(args):
                fail(f"{option} needs a folder")
            options[option] = os.path.abspath(args[i + 1])
            del args[i:i + 2]
    old_build = options.get("--compare")
    refs = find_refs(options.get("--refs"))
    build = os.path.abspath(args[0] if args else os.path.join(ROOT, "build"))
    for program in ("macfix", "fonfix"):
        if not os.path.exists(os.path.join(build, program)):
            fail(f"no {program} in {build}")
    # The pseudo-terminal runs draw their screens only on a terminal that can
    # place the cursor; without TERM they would run in line mode.
    if os.environ.get("TERM", "") in ("", "dumb"):
        os.environ["TERM"] = "xterm"
    runner = Runner()
    rounds = 5 if quick else 21
    work = tempfile.mkdtemp(prefix="zymro-bench-")
    try:
        helpers = build_helpers(work, refs)
        folders = make_sets(work, quick)
        table = Table()
        macfix_outputs(runner, helpers, folders, build, old_build)

        def floor_env(syncs):
            return {"FLOOR_SYNC": "1"} if syncs else {}

        syncs = data_calls(table, helpers, folders, build, floor_env)
        measure_instructions(table, helpers, folders, build, quick)
        measure_time(runner, table, helpers, folders, build, rounds, floor_env(syncs))
        fon_folder = measure_fonfix(runner, table, helpers, work, build, old_build, rounds)
        measure_memory(runner, table, helpers, work, build, folders["gen"], fon_folder)
        measure_terminal_bytes(runner, table, build, work, folders["gen"])
        print()
        print(f"(ratios: median of the per-round ratios [lower-upper quartile], each run pinned to CPU"
              f" {runner.cpu}; the floor syncs its output: {'yes' if syncs else 'no'}, as macfix does;"
              f" on a terminal the wall time of macfix counts from the answers typed; instructions per"
              f" MiB: median over {1 if quick else len(PADS)} stack alignment(s))")
        table.print()
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
