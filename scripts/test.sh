#!/usr/bin/env bash
# Builds everything from scratch and runs every test: the normal build in
# build/, the same tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/, a short run of each fuzz target
# in build-fuzz/, and the other build types (build-debug/, build-release/,
# build-minsizerel/), each with warnings as errors and all its tests.
# CMAKE_BUILD_PARALLEL_LEVEL sets the number of jobs (default: one a core).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
scripts/configure.sh build -DZYMRO_WERROR=ON -DZYMRO_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
scripts/configure.sh build-asan -DZYMRO_WERROR=ON -DZYMRO_TESTS=ON -DZYMRO_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"

# A short run of every fuzz target; scripts/fuzz.sh 3600 runs them for hours.
scripts/fuzz.sh 15

ctest --test-dir build -j "$jobs" --output-on-failure
ZYMRO_BUILD_DIR="$PWD/build-asan" ctest --test-dir build-asan -j "$jobs" --output-on-failure

for type in Debug Release MinSizeRel; do
  dir=build-${type,,}
  scripts/configure.sh "$dir" -DCMAKE_BUILD_TYPE="$type" -DZYMRO_WERROR=ON -DZYMRO_TESTS=ON >/dev/null
  cmake --build "$dir" -j "$jobs"
  # The tests that configure build folders of their own run in build/ alone.
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure -E '^(ReproducibleBuild|PackagerFlags)$'
done
