#!/usr/bin/env bash
# Builds everything from scratch and runs every test: the normal build in
# build/, the same tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/, and a short run of each fuzz
# target in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DZYMRO_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
cmake -S . -B build-asan -G Ninja -DZYMRO_WERROR=ON -DZYMRO_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"

# A short run of every fuzz target; scripts/fuzz.sh 3600 runs them for hours.
scripts/fuzz.sh 15

ctest --test-dir build -j "$jobs" --output-on-failure
ZYMRO_BUILD_DIR="$PWD/build-asan" ctest --test-dir build-asan -j "$jobs" --output-on-failure

# CTest runs each test in a process of its own; the unit tests must also pass
# in one process, in any order and repeated.
for tree in build build-asan; do
  for unit_test in "$tree"/*_test; do
    case $(basename "$unit_test") in e2e_*) continue ;; esac
    "$unit_test" --gtest_shuffle --gtest_repeat=3 --gtest_brief=1 >"$unit_test.shuffled.log" 2>&1 ||
      { tail -n 40 "$unit_test.shuffled.log"; echo "$unit_test fails shuffled and repeated"; exit 1; }
  done
done
