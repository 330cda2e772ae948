#!/usr/bin/env python3
"""Made-up data for the benchmark, the same bytes at every run (seeded).

  gen.py mac MIB OUT [SHARE]   a macro file of about MIB MiB: CR LF lines of
                               20 to 200 characters, SHARE of them (default
                               1/3) holding a placeholder or a graphics prompt
  gen.py fon DIR LINES         a distributed directory of LINES lines (remarks
                               and entries) and the user's directory, whose
                               entries all match distributed ones, so that the
                               merged directory has LINES lines too
"""
import random
import sys

WORDS = [b"wait", b"send", b"board", b"logon", b"menu", b"mail", b"files", b"news", b"chat",
         b"door", b"quit", b"yes", b"no", b"enter", b"password", b"first", b"last", b"name",
         b"number", b"date", b"upload", b"download", b"capture", b"Alt", b"key", b"the", b"and",
         b"of", b"to", b"a", b"on", b"for", b"macro", b"line", b"host", b"link", b"speed"]

# What the distributed macro file holds for the user's answers, and a few
# near misses that the scan looks at and the rewriting leaves alone.
PLACEHOLDERS = [b"{send FORENAME|}", b"{send SURN|}", b"{send CITY, STATE|}",
                b"{send 000-000-0000|}", b"{send 0000000000|}", b"{send 00-00-00|}",
                b"{send 000000|}", b"{send ~0000|}", b"{chdir C:\\ZYMRO\\}",
                b"{capture c:\\zymro\\LOG.TXT}"]
PROMPTS = [b"(Graphics Prompt) {send N|}", b"(Graphics Prompt) {send n|}",
           b"(Graphics Prompt) {send Y|}", b"(Graphics Prompt) {send |}",
           b"(Graphics Prompt) {send M|}"]
NEAR = [b"ROOM 10", b"TIME: 12:30", b"(note)", b"RATE 300", b"STATUS", b"Port 0"]


def text(rng, length):
    out = b""
    while len(out) < length:
        word = rng.choice(WORDS) if rng.random() > 0.05 else rng.choice(NEAR)
        out += word + b" "
    return out[:length].rstrip(b" ") or b"x"


def mac(mib, path, share=1 / 3, seed=26):
    rng = random.Random(seed)
    size = int(mib * 1024 * 1024)
    lines, written = [], 0
    while written < size:
        length = rng.randint(20, 200)
        if rng.random() < share:
            piece = rng.choice(PROMPTS) if rng.random() < 0.15 else rng.choice(PLACEHOLDERS)
            head = b"ALT-%d " % rng.randint(0, 9)
            rest = max(0, length - len(head) - len(piece))
            line = head + text(rng, rest // 2 + 1) + b" " + piece + b" " + text(rng, rest - rest // 2 + 1)
        else:
            line = text(rng, length)
        line = line[:200]
        lines.append(line)
        written += len(line) + 2
    with open(path, "wb") as f:
        f.write(b"".join(line + b"\r\n" for line in lines))


def fon(folder, lines, seed=7):
    rng = random.Random(seed)
    distributed, user = [], [b"My boards"]
    entry = 0
    for i in range(lines):
        if i % 10 == 0:
            distributed.append(b"; remarks %d " % i + text(rng, 30))
            continue
        entry += 1
        name = b"Board %04d" % entry
        distributed.append(b"{" + name + b"}+++0000000000 2400 N81 Town %d, VT" % entry)
        if entry % 2 == 0:
            user.append(b"{" + name + b"}+++{555%04d}==========" % rng.randint(0, 9999))
    with open(folder + "/ZYMRO1.FON", "wb") as f:
        f.write(b"".join(line + b"\r\n" for line in distributed))
    with open(folder + "/ZYMRO.FON", "wb") as f:
        f.write(b"".join(line + b"\r\n" for line in user))


def main():
    args = sys.argv[1:]
    if len(args) in (3, 4) and args[0] == "mac":
        mac(float(args[1]), args[2], float(args[3]) if len(args) == 4 else 1 / 3)
    elif len(args) == 3 and args[0] == "fon":
        fon(args[1], int(args[2]))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
