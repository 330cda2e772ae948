#!/usr/bin/env bash
# Builds the programs and the Debian package twice, from two copies of the
# sources that differ in everything a build should not depend on: the
# folders' names and depth, a build folder inside the sources or beside them,
# the sources' time stamps, the umask, the time zone and the locale. The
# programs (with their debugging information) and the packages must be the
# same byte for byte.
#   reproducible_test.sh SOURCE_DIR C_COMPILER CXX_COMPILER BUILD_TYPE \
#                        C_FLAGS CXX_FLAGS LINKER_FLAGS
set -euo pipefail
source=$1
options=(-G Ninja -DZYMRO_TESTS=OFF -DCMAKE_C_COMPILER="$2" -DCMAKE_CXX_COMPILER="$3"
         -DCMAKE_BUILD_TYPE="$4" -DCMAKE_C_FLAGS="$5" -DCMAKE_CXX_FLAGS="$6"
         -DCMAKE_EXE_LINKER_FLAGS="$7")
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# copy_sources DEST: the files git tracks (all but the build folders without git).
copy_sources() {
  mkdir -p "$1"
  if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$source" ls-files -z |
      tar -C "$source" --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -C "$1" -xf -
  else
    tar -C "$source" --exclude=./build --exclude='./build-*' -cf - . | tar -C "$1" -xf -
  fi
}

# build SOURCES BUILD: configures, builds and packages; the output is kept
# for a failure.
build() {
  if ! { cmake -S "$1" -B "$2" "${options[@]}" && cmake --build "$2" -j "$jobs" --target package; } \
       >"$work/log" 2>&1; then
    cat "$work/log"; echo "the build in $2 failed"; exit 1
  fi
}

first=$work/a/zymrofix
copy_sources "$first"
(umask 022; export TZ=UTC0 LC_ALL=C; build "$first" "$first/build")

second=$work/second-copy/src/zymrofix-1.0.0
copy_sources "$second"
find "$second" -exec touch -h -d '2001-02-03 04:05:06' {} +
(umask 002; export TZ=XYZ-9 LC_ALL=C.UTF-8; build "$second" "$work/second-copy/out")

status=0
for file in macfix fonfix "zymrofix_1.0.0_$(dpkg --print-architecture).deb"; do
  if cmp "$first/build/$file" "$work/second-copy/out/$file"; then
    echo "$file: the same in both builds ($(stat -c %s "$first/build/$file") bytes)"
  else
    status=1
  fi
done
# The copies have no git history: without SOURCE_DATE_EPOCH the package's
# time stamps are the date of the changelog's newest entry.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  date=$(sed -n 's/^ -- .*>  //p' "$source/packaging/changelog" | head -n 1)
  expected=$(TZ=UTC0 date -d "$date" '+%b %e %H:%M %Y')
  if grep -v "$expected" <<<"$(TZ=UTC0 ar tv "$first/build/zymrofix_"*.deb)"; then
    echo "the package's time stamps are not the changelog's $date"; status=1
  fi
fi
exit $status
