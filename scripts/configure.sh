#!/usr/bin/env bash
# Configures a build folder of this tree with Ninja, as the other scripts do:
#   scripts/configure.sh DIR [CMAKE-OPTION...]
# A folder that another generator made (make, an IDE) is configured afresh:
# CMake cannot switch a folder's generator, so its cache goes, with a note.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
cache=$dir/CMakeCache.txt
if [ -f "$cache" ]; then
  generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$cache")
  if [ "$generator" != Ninja ]; then
    echo "$dir: made by ${generator:-an unknown generator}; configuring it afresh with Ninja" >&2
    # Every folder's CMakeFiles and the Makefiles CMake wrote go too, so that
    # no stale make rules are left to run.
    find "$dir" -name CMakeFiles -type d -prune -exec rm -rf {} +
    find "$dir" -name Makefile -type f -exec grep -q '^# CMAKE generated file' {} \; -delete
    rm -f "$cache"
  fi
fi
exec cmake -S . -B "$dir" -G Ninja "$@"
