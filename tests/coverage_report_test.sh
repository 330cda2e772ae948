#!/usr/bin/env bash
# Runs the report of scripts/coverage.sh on a made-up llvm-cov summary whose
# files are named the ways a coverage build names them (relative to the build
# folder as the mapped compile folder makes them, absolute, the system's
# headers) and checks the figure and the lists it prints: only product files
# count, each under its name in the source tree, and the files no target
# links are the product files missing from the summary; and, given the
# functions that have code, the lines only compile-time functions hold are
# left out.
#   coverage_report_test.sh SOURCE_DIR
set -uo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A source tree of its own: product files, a test, a fuzz target, the
# tests' support.
tree=$work/tree
mkdir -p "$tree"/{base,terminal,tests/support,fuzz,bench,build-cov}
for f in base/a.cc base/a.h base/b.cc terminal/t.cc terminal/u.cc base/a_test.cc \
  tests/support/s.cc fuzz/f_fuzz.cc bench/m.c; do
  : >"$tree/$f"
done
printf '%s\n' base/a.cc base/b.cc terminal/t.cc terminal/u.cc >"$work/product_files"
printf '%s\n' '# why' 'terminal/t.cc a real terminal' >"$work/left_out"

file() { printf '{"filename": "%s", "summary": {"lines": {"count": %d, "covered": %d}}}' "$1" "$2" "$3"; }
{
  printf '{"data": [{"files": ['
  file ./build-cov/./base/a.cc 100 90; printf ','
  file "$tree/base/a.h" 10 10; printf ','
  file ./build-cov/./terminal/t.cc 50 0; printf ','
  file ./build-cov/./base/a_test.cc 40 40; printf ','
  file ./build-cov/./tests/support/s.cc 30 30; printf ','
  file ./build-cov/./fuzz/f_fuzz.cc 20 20; printf ','
  file /usr/include/c++/12/bits/stl_vector.h 500 10; printf ','
  file ./build-cov/./base/zero.h 0 0
  printf ']}]}\n'
} >"$work/summary.json"

report=$(python3 "$source/scripts/coverage_report.py" "$tree" "$work/summary.json" \
  "$work/product_files" build-cov "$work/left_out") || fail "the report failed"
echo "$report"

# 100 + 10 + 50 product lines, 90 + 10 reached; without terminal/t.cc 110.
total=$(echo "$report" | sed -n 's/^total  *\([0-9]*\) *\([0-9]*\) *\([0-9.]*\)%$/\1 \2 \3/p')
[ "$total" = "160 100 62.5" ] || fail "total: '$total', not '160 100 62.5'"
kept=$(echo "$report" | sed -n 's/^total without the files left out *\([0-9]*\) *\([0-9]*\) *\([0-9.]*\)%$/\1 \2 \3/p')
[ "$kept" = "110 100 90.9" ] || fail "total without the files left out: '$kept'"
rows=$(echo "$report" | sed -n '2,/^total/p' | awk '$1 != "total" {print $1}' | tr '\n' ' ')
[ "$rows" = "base/a.cc base/a.h terminal/t.cc " ] || fail "rows: '$rows'"
echo "$report" | grep -qx '  terminal/t.cc: a real terminal' || fail "the file left out is not listed with why"
unlinked=$(echo "$report" | sed -n 's/^linked into no fuzz target: //p')
[ "$unlinked" = "base/b.cc, terminal/u.cc" ] || fail "linked into no target: '$unlinked'"

# Without a list of files left out: one total, and every unlinked file.
report=$(python3 "$source/scripts/coverage_report.py" "$tree" "$work/summary.json" \
  "$work/product_files" build-cov) || fail "the report without a list failed"
echo "$report" | grep -q "^total without" && fail "a second total without a list"
unlinked=$(echo "$report" | sed -n 's/^linked into no fuzz target: //p')
[ "$unlinked" = "base/b.cc, terminal/u.cc" ] || fail "without a list, linked into no target: '$unlinked'"

# Every product file linked: said so.
printf '%s\n' base/a.cc terminal/t.cc >"$work/product_files"
report=$(python3 "$source/scripts/coverage_report.py" "$tree" "$work/summary.json" \
  "$work/product_files" build-cov) || fail "the report failed"
echo "$report" | grep -qx "every product file not left out is linked into a fuzz target" ||
  fail "all linked: not said"

# With the functions that have code: the lines only functions declared
# constexpr with no code in any target hold are counted nowhere, and listed;
# a function with code (run or not), one not declared constexpr, and a line
# shared with a function that has code stay counted.
cat >"$tree/base/c.h" <<'SOURCE'
constexpr int Table() {
  return 1;
}
int Unused() {
  return 2;
}
constexpr int Called() {
  return 3;
}
constexpr int A() { return 1; } int B() { return 2; }
SOURCE
printf 'constexpr int D() {\n  return 4;\n}\n' >"$tree/base/d.cc"
function_record() { printf '{"name": "%s", "count": 0, "filenames": ["%s"], "regions": [[%s, 0, 0, 0]]}' "$@"; }
{
  printf '{"data": [{"files": ['
  file ./build-cov/./base/c.h 10 1; printf ','
  file ./build-cov/./base/d.cc 3 0
  printf '], "functions": ['
  function_record Table ./build-cov/./base/c.h "1, 23, 3, 2, 0"; printf ','
  function_record Unused ./build-cov/./base/c.h "4, 14, 6, 2, 0"; printf ','
  function_record Called ./build-cov/./base/c.h "7, 24, 9, 2, 0"; printf ','
  function_record A ./build-cov/./base/c.h "10, 19, 10, 32, 0"; printf ','
  function_record B ./build-cov/./base/c.h "10, 43, 10, 54, 1"; printf ','
  function_record D ./build-cov/./base/d.cc "1, 19, 3, 2, 0"
  printf ']}]}\n'
} >"$work/functions.json"
printf '%s\n' Called B >"$work/emitted"
printf '%s\n' base/d.cc >"$work/product_files"
report=$(python3 "$source/scripts/coverage_report.py" --emitted "$work/emitted" "$tree" \
  "$work/functions.json" "$work/product_files" build-cov) || fail "the report with --emitted failed"
echo "$report"
echo "$report" | grep -qx 'base/c.h  *7  *1  *14.3%' || fail "compile-time lines: base/c.h not 7 lines, 1 reached"
echo "$report" | grep -qx '  base/c.h: 3 lines: 1-3' || fail "compile-time lines of base/c.h not listed as 1-3"
echo "$report" | grep -qx '  base/d.cc: 3 lines: 1-3' || fail "compile-time lines of base/d.cc not listed"
echo "$report" | grep -q '^base/d.cc' && fail "a file of compile-time code only has a row"
echo "$report" | grep -qx "every product file not left out is linked into a fuzz target" ||
  fail "a file of compile-time code only is taken as linked into no target"
report=$(python3 "$source/scripts/coverage_report.py" "$tree" "$work/functions.json" \
  "$work/product_files" build-cov) || fail "the report without --emitted failed"
echo "$report" | grep -qx 'base/c.h  *10  *1  *10.0%' || fail "without --emitted, lines were left out"

# The real list of files left out names files that exist, each with a reason.
while read -r name reason; do
  case $name in '' | '#'*) continue ;; esac
  [ -f "$source/$name" ] || fail "fuzz/coverage_left_out: $name is no file"
  [ -n "$reason" ] || fail "fuzz/coverage_left_out: $name has no reason"
done <"$source/fuzz/coverage_left_out"

[ $failures -eq 0 ] && echo "coverage report: every check passed"
exit $((failures > 0))
