#!/usr/bin/env bash
# Checks the product code with clang-tidy (scripts/tidy.sh, in build-tidy/),
# then builds everything from scratch and runs every test: the normal build in
# build/, the same tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/, a short run of each fuzz target
# in build-fuzz/, and the other build types (build-debug/, build-release/,
# build-minsizerel/), each with warnings as errors and all its tests.
# CMAKE_BUILD_PARALLEL_LEVEL sets the number of jobs (default: one a core).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
# First, since it takes seconds: a finding fails the run before the builds.
scripts/tidy.sh

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
scripts/configure.sh build -DZYMRO_WERROR=ON -DZYMRO_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
scripts/configure.sh build-asan -DZYMRO_WERROR=ON -DZYMRO_TESTS=ON -DZYMRO_SANITIZE=ON >/dev/null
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

for type in Debug Release MinSizeRel; do
  dir=build-${type,,}
  scripts/configure.sh "$dir" -DCMAKE_BUILD_TYPE="$type" -DZYMRO_WERROR=ON -DZYMRO_TESTS=ON >/dev/null
  cmake --build "$dir" -j "$jobs"
  # The tests that configure build folders of their own run in build/ alone.
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure -E '^(ReproducibleBuild|PackagerFlags)$'
done
