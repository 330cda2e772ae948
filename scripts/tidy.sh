#!/usr/bin/env bash
# Runs clang-tidy with the checks .clang-tidy names over the product code
# (the C++ sources of the programs and the headers they include; not the
# tests, the fuzz targets or the measurements) and fails on any finding,
# which it prints once with the file and line. The compile commands come
# from a build folder of its own, build-tidy/, configured with clang.
# CMAKE_BUILD_PARALLEL_LEVEL sets the number of jobs (default: one a core).
#   scripts/tidy.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh tidy

dir=build-tidy
scripts/configure.sh "$dir" -DZYMRO_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null

# Without the tests the compile commands hold the programs' sources and the
# C allocation counter of bench/.
root=$PWD
mapfile -t sources < <(sed -n 's|^ *"file": *"\(.*\.cc\)",*$|\1|p' "$dir/compile_commands.json" |
  grep -v "^$root/bench/" | sort)
[ ${#sources[@]} -gt 0 ] || { echo "tidy.sh: no sources in $dir/compile_commands.json" >&2; exit 1; }

# One log a source, so that the findings of parallel runs do not mix.
logs=$dir/tidy-logs
rm -rf "$logs"
mkdir -p "$logs"
export dir logs root
printf '%s\0' "${sources[@]}" |
  xargs -0 -n 1 -P "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" bash -c '
    log=$logs/$(printf %s "${1#"$root"/}" | tr / _).log
    clang-tidy -p "$dir" --quiet --warnings-as-errors="*" "$1" >"$log" 2>&1 || echo "$1" >"$log.failed"
  ' tidy
if compgen -G "$logs/*.failed" >/dev/null; then
  # A header's finding stands in the log of every source that includes it.
  cat "$logs"/*.log | grep -E '^[^ ].*: (warning|error): ' | sed "s|^$root/||" | sort -u
  echo "tidy.sh: clang-tidy has findings (the whole output: $logs/)" >&2
  exit 1
fi
echo "tidy.sh: ${#sources[@]} sources, no finding"
