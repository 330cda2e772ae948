#!/usr/bin/env python3
"""The report of scripts/coverage.sh: from the summary that `llvm-cov export
-summary-only` wrote, the line coverage of every product file the fuzz
targets link, the total over those, and the product files linked into no
target.

    coverage_report.py [--emitted EMITTED] ROOT SUMMARY.json PRODUCT_FILES BUILD_DIR [LEFT_OUT]

ROOT is the source tree, PRODUCT_FILES lists the product's sources (one a
line, relative to ROOT), BUILD_DIR is the build folder's name relative to
ROOT. LEFT_OUT names the product files the fuzz targets are not meant to
reach, one a line with the reason after it ("terminal/tty_terminal.cc  the
screen on a real terminal ..."; "#" starts a comment): they are listed
with their reasons, and a second total leaves them out. The build maps its source and build folders to "." in the debug and
coverage data (reproducible builds), so llvm-cov names a file relative to
the folder it ran in, with the build folder before it ("./build-cov/./base/
charset.cc"); each name is taken back to the file of the source tree it
stands for. Product code is every file of the tree but the tests, the fuzz
targets, the measurements and anything outside it (the system's headers).

With --emitted, the lines no program can run are left out of the counts:
those of the functions declared constexpr or consteval for which the
compiler made no code in any target, because it evaluated them only while
compiling (tables built at compile time). EMITTED names every function that
has code in some target, one a line, as `llvm-profdata show --all-functions`
names them (a function with code gets its counters, whether it ran or not);
SUMMARY.json must then hold the functions (`llvm-cov export` without
-summary-only). A function left out this way has no counters, so none of
its lines can have run; a line it shares with another function stays
counted. The lines left out are listed with the file and the reason.
"""
import json
import os
import sys

NOT_PRODUCT = ("tests/", "fuzz/", "bench/")


def source_file(name, root, build_dir):
    """The file of the source tree, relative to ROOT, that a name in the
    coverage data stands for; None for one outside the tree."""
    if os.path.isabs(name):
        relative = os.path.relpath(os.path.normpath(name), root)
        if relative.startswith(".." + os.sep) or relative == "..":
            return None
        candidates = [relative]
    else:
        relative = os.path.normpath(name)
        candidates = [relative]
        # Relative to the build folder, as the mapped compile folder makes it.
        prefix = os.path.normpath(build_dir) + os.sep
        if relative.startswith(prefix):
            candidates.insert(0, relative[len(prefix):])
    for candidate in candidates:
        if not candidate.startswith(".." + os.sep) and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def is_product(path):
    return not path.startswith(NOT_PRODUCT) and not path.endswith("_test.cc")


def read_left_out(path):
    """The files left out and why, in their order."""
    left_out = {}
    if path is None:
        return left_out
    for line in open(path):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        name, _, reason = line.partition(" ")
        left_out[name] = reason.strip()
    return left_out


def declared_at_compile_time(root, path, line, column):
    """Whether the declaration before the body that starts at line:column
    says constexpr or consteval (looking back over at most 3 lines, to the
    end of the declaration before it)."""
    try:
        text = open(os.path.join(root, path)).read().split("\n")
    except OSError:
        return False
    before = text[line - 1][:column - 1]
    for back in range(line - 2, max(line - 5, -1), -1):
        before = text[back] + "\n" + before
    cut = max(before.rfind(";"), before.rfind("}"))
    declaration = before[cut + 1:]
    return any(word in declaration.split() or word + " " in declaration
               for word in ("constexpr", "consteval"))


CODE, SKIPPED = 0, 2  # the kinds of region in llvm-cov's export


def compile_time_lines(data, root, build_dir, emitted):
    """For each product file, the lines that only functions evaluated while
    compiling hold (see the module's doc)."""
    held = {}    # path -> lines held by such functions
    others = {}  # path -> lines held by any other function
    for function in data.get("functions", []):
        regions = [r for r in function["regions"] if r[5] == 0]  # in its own file
        if not regions:
            continue
        path = source_file(function["filenames"][0], root, build_dir)
        if path is None or not is_product(path):
            continue
        lines = set()
        for r in regions:
            if r[7] == CODE:
                lines.update(range(r[0], r[2] + 1))
        for r in regions:
            if r[7] == SKIPPED:
                lines.difference_update(range(r[0] + 1, r[2]))
        first = min((r for r in regions if r[7] == CODE), key=lambda r: (r[0], r[1]), default=None)
        compile_time = (function["name"] not in emitted and first is not None
                        and all(r[4] == 0 for r in regions)
                        and declared_at_compile_time(root, path, first[0], first[1]))
        (held if compile_time else others).setdefault(path, set()).update(lines)
    return {path: sorted(lines - others.get(path, set())) for path, lines in held.items()
            if lines - others.get(path, set())}


def ranges(lines):
    """1 2 3 7 -> "1-3, 7"."""
    out = []
    for line in lines:
        if out and out[-1][1] == line - 1:
            out[-1][1] = line
        else:
            out.append([line, line])
    return ", ".join(f"{a}" if a == b else f"{a}-{b}" for a, b in out)


def report(root, summary, product_files, build_dir, left_out_path=None, emitted_path=None):
    data = json.load(open(summary))["data"][0]
    files = data["files"]
    compile_time = {}
    if emitted_path is not None:
        emitted = {line.strip().rstrip(":") for line in open(emitted_path) if line.strip()}
        compile_time = compile_time_lines(data, root, build_dir, emitted)
    rows = {}
    for f in files:
        lines = f["summary"]["lines"]
        path = source_file(f["filename"], root, build_dir)
        if path is None or not is_product(path) or lines["count"] == 0:
            continue
        # A file named two ways is one file: its better-reached entry counts.
        entry = (lines["count"], lines["covered"])
        if path not in rows or entry[1] > rows[path][1]:
            rows[path] = entry
    linked = set(rows)
    for path, lines in compile_time.items():
        if path in rows:
            rows[path] = (rows[path][0] - len(lines), rows[path][1])
            if rows[path][0] <= 0:
                del rows[path]  # nothing in it runs
    out = [f"{'product file':<34}{'lines':>7}{'reached':>9}{'cover':>9}"]
    for path in sorted(rows):
        count, covered = rows[path]
        out.append(f"{path:<34}{count:>7}{covered:>9}{100.0 * covered / count:>8.1f}%")
    total = sum(r[0] for r in rows.values())
    reached = sum(r[1] for r in rows.values())
    out.append(f"{'total':<34}{total:>7}{reached:>9}{100.0 * reached / max(total, 1):>8.1f}%")
    left_out = read_left_out(left_out_path)
    if left_out:
        kept = [r for p, r in rows.items() if p not in left_out]
        total = sum(r[0] for r in kept)
        reached = sum(r[1] for r in kept)
        out.append(f"{'total without the files left out':<34}{total:>7}{reached:>9}"
                   f"{100.0 * reached / max(total, 1):>8.1f}%")
        out.append("left out:")
        for name, reason in left_out.items():
            out.append(f"  {name}: {reason}")
    if compile_time:
        out.append("lines left out, evaluated only while compiling (constexpr with no code in any target):")
        for path in sorted(compile_time):
            out.append(f"  {path}: {len(compile_time[path])} lines: {ranges(compile_time[path])}")
    listed = [p for p in open(product_files).read().split() if is_product(p)]
    unlinked = [p for p in listed if p not in linked and p not in left_out]
    if unlinked:
        out.append("linked into no fuzz target: " + ", ".join(unlinked))
    else:
        out.append("every product file not left out is linked into a fuzz target")
    return "\n".join(out)


if __name__ == "__main__":
    args = sys.argv[1:]
    emitted_path = None
    if args[:1] == ["--emitted"] and len(args) >= 2:
        emitted_path = args[1]
        args = args[2:]
    if len(args) not in (4, 5):
        sys.exit("usage: coverage_report.py [--emitted EMITTED] ROOT SUMMARY.json PRODUCT_FILES "
                 "BUILD_DIR [LEFT_OUT]")
    print(report(os.path.abspath(args[0]), *args[1:4],
                 left_out_path=args[4] if len(args) == 5 else None, emitted_path=emitted_path))
