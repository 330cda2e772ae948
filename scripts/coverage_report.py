#!/usr/bin/env python3
"""The report of scripts/coverage.sh: from the summary that `llvm-cov export
-summary-only` wrote, the line coverage of every product file the fuzz
targets link, the total over those, and the product files linked into no
target.

    coverage_report.py ROOT SUMMARY.json PRODUCT_FILES BUILD_DIR [LEFT_OUT]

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


def report(root, summary, product_files, build_dir, left_out_path=None):
    files = json.load(open(summary))["data"][0]["files"]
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
    listed = [p for p in open(product_files).read().split() if is_product(p)]
    unlinked = [p for p in listed if p not in rows and p not in left_out]
    if unlinked:
        out.append("linked into no fuzz target: " + ", ".join(unlinked))
    else:
        out.append("every product file not left out is linked into a fuzz target")
    return "\n".join(out)


if __name__ == "__main__":
    if len(sys.argv) not in (5, 6):
        sys.exit("usage: coverage_report.py ROOT SUMMARY.json PRODUCT_FILES BUILD_DIR [LEFT_OUT]")
    print(report(os.path.abspath(sys.argv[1]), *sys.argv[2:]))
