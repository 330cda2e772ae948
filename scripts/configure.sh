#!/usr/bin/env bash
# Configures a build folder of this tree with Ninja, as the other scripts do:
#   scripts/configure.sh DIR [CMAKE-OPTION...]
# A relative DIR is taken from the current folder. A folder that another
# generator made (make, an IDE) is configured afresh: CMake cannot switch a
# folder's generator, so its cache goes, with a note. A path holding $ or "
# is refused: CMake's Ninja generator drops the install, test and package
# targets there, or fails, without a word.
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: scripts/configure.sh DIR [CMAKE-OPTION...]" >&2
  exit 2
fi
dir=$1
shift
case "$dir" in /*) ;; *) dir=$PWD/$dir ;; esac
cd "$(dirname "$0")/.."
for path in "$PWD" "$dir"; do
  case "$path" in
    *'$'* | *'"'*)
      echo "scripts/configure.sh: $path: a path holding \$ or \" cannot be built with Ninja; use another folder" >&2
      exit 2 ;;
  esac
done
cache=$dir/CMakeCache.txt
generator=Ninja
if [ -f "$cache" ]; then
  generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$cache")
  generator=${generator:-an unknown generator}
elif [ -f "$dir/Makefile" ] && grep -q '^# CMAKE generated file' "$dir/Makefile"; then
  # (A make folder whose cache was deleted by hand.)
  generator="Unix Makefiles, its cache deleted"
fi
if [ "$generator" != Ninja ]; then
  echo "$dir: made by $generator; configuring it afresh with Ninja" >&2
  # Every folder's CMakeFiles and the Makefiles CMake wrote go too, so that
  # no stale make rules are left to run.
  find "$dir" -name CMakeFiles -type d -prune -exec rm -rf {} +
  find "$dir" -name Makefile -type f -exec grep -q '^# CMAKE generated file' {} \; -delete
  rm -f "$cache"
fi
exec cmake -S . -B "$dir" -G Ninja "$@"
