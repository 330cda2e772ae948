#!/usr/bin/env bash
# Replays the fuzz corpora in a coverage build (clang's source-based
# coverage, in build-cov/) and prints the line coverage of every product file
# the fuzz targets link (not the targets themselves, the tests' support or
# the system's headers), the total over those, the total without the files
# fuzz/coverage_left_out names (with why each is left out), and the product
# files that no target links. The lines of the functions the compiler
# evaluates only while compiling (constexpr, with no code in any target) are
# counted in no total, and listed. The corpora are the seeds in fuzz/corpus/NAME and, when
# scripts/fuzz.sh has run, what it kept in build-fuzz/corpus/NAME.
# CMAKE_BUILD_PARALLEL_LEVEL sets the number of build jobs (default: one a
# core).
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
cmake --build build-cov --target fuzzers -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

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

# Every target has its own LLVMFuzzerTestOneInput, whose counters llvm-cov
# cannot match across the targets (it warns); the product code is the same in
# all of them. Which files are product code, and what each name in the data
# stands for, the report sorts out (scripts/coverage_report.py).
# The export holds the functions too, for the lines of those evaluated only
# while compiling: the profile names every function that has code in a
# target (each has its counters, run or not), so one the data maps but the
# profile does not name has no code anywhere.
"$cov" export -instr-profile build-cov/fuzz.profdata "${objects[@]:1}" \
  -ignore-filename-regex='^/usr/' 2>build-cov/export.log >build-cov/summary.json ||
  { cat build-cov/export.log >&2; exit 1; }
grep -v "functions have mismatched data" build-cov/export.log >&2 || true
"$profdata" show --all-functions build-cov/fuzz.profdata | sed -n 's/^  \(.*\):$/\1/p' \
  >build-cov/emitted_functions
git ls-files '*.cc' ':!:tests/' ':!:fuzz/' ':!:bench/' ':!:*_test.cc' >build-cov/product_files
python3 scripts/coverage_report.py --emitted build-cov/emitted_functions "$PWD" build-cov/summary.json \
  build-cov/product_files build-cov fuzz/coverage_left_out
