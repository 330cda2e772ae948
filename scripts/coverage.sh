#!/usr/bin/env bash
# Replays the fuzz corpora in a coverage build (clang's source-based
# coverage, in build-cov/) and prints the line coverage of every product file
# the fuzz targets link, the total, and the product files that no target
# links. The corpora are the seeds in fuzz/corpus/NAME and, when
# scripts/fuzz.sh has run, what it kept in build-fuzz/corpus/NAME.
#   scripts/coverage.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."

# llvm-profdata and llvm-cov of the same version as clang.
tool() {
  local version
  version=$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
  for candidate in "$1-$version" "$1"; do
    if command -v "$candidate" >/dev/null; then echo "$candidate"; return; fi
  done
  echo "coverage.sh: $1 not found (Debian: apt install llvm)" >&2
  exit 1
}
profdata=$(tool llvm-profdata)
cov=$(tool llvm-cov)

flags="-fprofile-instr-generate -fcoverage-mapping"
cmake -S . -B build-cov -G Ninja -DZYMRO_FUZZ=ON -DZYMRO_TESTS=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
cmake --build build-cov --target fuzzers -j "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cc; do targets+=("$(basename "$f" .cc)"); done
fi
rm -rf build-cov/profiles
mkdir -p build-cov/profiles
objects=()
for target in "${targets[@]}"; do
  corpora=()
  for dir in fuzz/corpus/"$target" build-fuzz/corpus/"$target"; do
    [ -d "$dir" ] && corpora+=("$dir")
  done
  if [ ${#corpora[@]} -eq 0 ]; then
    echo "coverage.sh: no corpus for $target" >&2
    continue
  fi
  LLVM_PROFILE_FILE="build-cov/profiles/$target-%p.profraw" \
    build-cov/"$target" -runs=0 "${corpora[@]}" >build-cov/"$target".log 2>&1 ||
    { tail -n 20 build-cov/"$target".log; echo "$target failed on its corpus"; exit 1; }
  objects+=(-object "build-cov/$target")
done
"$profdata" merge -sparse build-cov/profiles/*.profraw -o build-cov/fuzz.profdata

# Product code: everything but the tests, the fuzz targets, the measurements
# and the system's headers. Every target has its own LLVMFuzzerTestOneInput,
# whose counters llvm-cov cannot match across the targets (it warns); the
# product code is the same in all of them.
"$cov" export -summary-only -instr-profile build-cov/fuzz.profdata "${objects[@]:1}" \
  -ignore-filename-regex="^/usr/|^$PWD/(tests|fuzz|bench)/" 2>build-cov/export.log >build-cov/summary.json ||
  { cat build-cov/export.log >&2; exit 1; }
grep -v "functions have mismatched data" build-cov/export.log >&2 || true
git ls-files '*.cc' ':!:tests/' ':!:fuzz/' ':!:bench/' ':!:*_test.cc' >build-cov/product_files
python3 - "$PWD" build-cov/summary.json build-cov/product_files <<'EOF'
import json, os, sys
root, summary, listed = sys.argv[1], sys.argv[2], sys.argv[3]
files = json.load(open(summary))["data"][0]["files"]
rows = []
for f in files:
    lines = f["summary"]["lines"]
    if lines["count"] > 0:
        rows.append((os.path.relpath(f["filename"], root), lines["count"], lines["covered"]))
rows.sort()
print(f"{'product file':<34}{'lines':>7}{'reached':>9}{'cover':>9}")
for name, count, covered in rows:
    print(f"{name:<34}{count:>7}{covered:>9}{100.0 * covered / count:>8.1f}%")
total = sum(r[1] for r in rows)
reached = sum(r[2] for r in rows)
print(f"{'total':<34}{total:>7}{reached:>9}{100.0 * reached / max(total, 1):>8.1f}%")
linked = {r[0] for r in rows}
unlinked = [p for p in open(listed).read().split() if p not in linked]
if unlinked:
    print("linked into no fuzz target: " + ", ".join(unlinked))
EOF
