#!/usr/bin/env bash
# Builds the programs and runs one of them (macfix or fonfix) on the sample
# files of examples/, in a scratch copy so that the samples stay clean.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-macfix}
case "$program" in
  macfix|fonfix) ;;
  *) echo "usage: scripts/run-example.sh [macfix|fonfix]" >&2; exit 1 ;;
esac
scripts/deps.sh build
scripts/configure.sh build >/dev/null
cmake --build build -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target "$program"

scratch=$(mktemp -d)
cp examples/* "$scratch"/
echo "Running $program in $scratch"
set +e
(cd "$scratch" && "$OLDPWD/build/$program")
code=$?
set -e
echo
echo "$program exited with code $code; its files are in $scratch:"
ls -l "$scratch"
