#!/usr/bin/env bash
# Builds the programs and the Debian package twice, from two copies of the
# sources that differ in everything a build should not depend on: the
# folders' names and depth, a space in them, a symbolic link on the way to
# them, a build folder inside the sources or beside them, the sources' time
# stamps and modes (a checkout made under umask 077), the umask, the time
# zone and the locale. The programs (with their debugging information) and
# the packages must be the same byte for byte; the first tree's package is
# made again under two more umasks, the same too. The source packages of
# both, and of a checkout another user owns or a read-only tree another user
# packages, are the same bytes, every member root's.
#   reproducible_test.sh SOURCE_DIR C_COMPILER CXX_COMPILER BUILD_TYPE \
#                        C_FLAGS CXX_FLAGS LINKER_FLAGS
set -euo pipefail
source=$1
options=(-G Ninja -DZYMRO_TESTS=OFF -DCMAKE_C_COMPILER="$2" -DCMAKE_CXX_COMPILER="$3"
         -DCMAKE_BUILD_TYPE="$4" -DCMAKE_C_FLAGS="$5" -DCMAKE_CXX_FLAGS="$6"
         -DCMAKE_EXE_LINKER_FLAGS="$7")
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
work=$(mktemp -d)
# (Copies of a read-only tree are made writable, so that they can go.)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

# copy_sources DEST: the files git tracks (all but the build folders without git).
copy_sources() {
  mkdir -p "$1"
  if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$source" ls-files -z |
      tar -C "$source" --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -C "$1" -xf -
  else
    tar -C "$source" --exclude=./build --exclude='./build-*' -cf - . | tar -C "$1" -xf -
  fi
  chmod -R u+w "$1"
}

# build SOURCES BUILD: configures, builds and packages; the output is kept
# for a failure.
build() {
  if ! { cmake -S "$1" -B "$2" "${options[@]}" && cmake --build "$2" -j "$jobs" --target package; } \
       >"$work/log" 2>&1; then
    cat "$work/log"; echo "the build in $2 failed"; exit 1
  fi
}

# package BUILD: the Debian package and the source package, made again.
package() {
  rm -f "$1"/*.deb "$1"/*-Source.tar.gz
  if ! { cmake --build "$1" --target package && cmake --build "$1" --target package_source; } \
       >"$work/log" 2>&1; then
    cat "$work/log"; echo "the packages in $1 failed"; exit 1
  fi
}
# source_members BUILD: the source package's members and their modes.
source_members() { tar -tvzf "$1"/*-Source.tar.gz | awk '{ print $1, $6 }' | sort -k 2; }

deb=zymrofix_1.0.0_$(dpkg --print-architecture).deb
tarball=zymrofix-1.0.0-Source.tar.gz
first=$work/a/zymrofix
copy_sources "$first"
(umask 022; export TZ=UTC0 LC_ALL=C; build "$first" "$first/build"; package "$first/build")
source_members "$first/build" >"$work/first.sources"
cp "$first/build/$deb" "$work/first.deb"
cp "$first/build/$tarball" "$work/first.tar.gz"

# The second copy is reached through a symbolic link, so that the compiler's
# working folder (the real path) is not the path the build was given.
real="$work/second copy"
second=$work/link/src/zymrofix-1.0.0
mkdir -p "$real"
ln -s "$real" "$work/link"
copy_sources "$second"
find "$second/" -exec touch -h -d '2001-02-03 04:05:06' {} +
chmod -R go-rwx "$second/"
(umask 077; export TZ=XYZ-9 LC_ALL=C.UTF-8; build "$second" "$work/link/out"; package "$work/link/out")
out=$real/out

status=0
for file in macfix fonfix "$deb" "$tarball"; do
  if cmp "$first/build/$file" "$out/$file"; then
    echo "$file: the same in both builds ($(stat -c %s "$first/build/$file") bytes)"
  else
    status=1
  fi
done
for mask in 002 027; do
  (umask $mask; package "$first/build")
  cmp "$work/first.deb" "$first/build/$deb" || { echo "$deb: not the same when made under umask $mask"; status=1; }
done
# Directories and programs 0755, other files 0644, whatever the umask or
# the checkout's modes; links as they are.
if grep -vE '^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x|lrwxrwxrwx) ' "$work/first.sources"; then
  echo "the source package's members above have other modes"; status=1
fi
if ! diff "$work/first.sources" <(source_members "$out"); then
  echo "the source packages differ in members or modes (< umask 022, > umask 077)"; status=1
fi
# Every member root's, as in the Debian package, whoever built it; the top
# folder a member too.
if tar -tvzf "$work/first.tar.gz" | grep -v ' root/root '; then
  echo "the source package's members above are not root/root"; status=1
fi
[ "$(tar -tzf "$work/first.tar.gz" | head -n 1)" = zymrofix-1.0.0-Source/ ] ||
  { echo "the source package has no member for its top folder"; status=1; }
# A SOURCE_DATE_EPOCH that is no whole number of seconds the packages can
# hold stops the configure and the packaging, naming the variable.
for epoch in garbage 1.5 -5 99999999999999; do
  if SOURCE_DATE_EPOCH=$epoch cmake --build "$first/build" --target package_source >"$work/log" 2>&1 ||
     ! grep -q "SOURCE_DATE_EPOCH is '*$epoch" "$work/log"; then
    cat "$work/log"; echo "SOURCE_DATE_EPOCH=$epoch: the packaging did not refuse it"; status=1
  fi
done
if SOURCE_DATE_EPOCH=1.5 cmake -S "$first" -B "$work/bad-epoch" "${options[@]}" >"$work/log" 2>&1 ||
   ! grep -q "SOURCE_DATE_EPOCH is '1.5'" "$work/log"; then
  cat "$work/log"; echo "SOURCE_DATE_EPOCH=1.5: the configure did not refuse it"; status=1
fi
# A checkout that another user owns, which git refuses to read ("dubious
# ownership"): both packages are made, the same as from sources without git,
# and the build says which date it took.
if [ "$(id -u)" = 0 ] && command -v git >/dev/null; then
  third=$work/theirs/zymrofix
  copy_sources "$third"
  git -C "$third" init -q &&
    git -C "$third" add -A &&
    GIT_COMMITTER_DATE=@1000000000 git -C "$third" -c user.name=Them -c user.email=them@example.invalid \
      commit -q --date=@1000000000 -m theirs || { echo "cannot commit in $third"; exit 1; }
  chown -R 65534:65534 "$work/theirs"
  (umask 022; build "$third" "$work/theirs-build"
   { cmake --build "$work/theirs-build" --target package && cmake --build "$work/theirs-build" --target package_source; } \
     >"$work/theirs.log" 2>&1 || { cat "$work/theirs.log"; echo "the packages of a checkout owned by another user failed"; exit 1; })
  cmp "$work/first.deb" "$work/theirs-build/$deb" || { echo "$deb: not the same from a checkout owned by another user"; status=1; }
  grep -q "changelog's newest entry" "$work/theirs.log" ||
    { cat "$work/theirs.log"; echo "the build did not say which date it took"; status=1; }
  diff "$work/first.sources" <(source_members "$work/theirs-build") ||
    { echo "the source package of a checkout owned by another user differs (> theirs)"; status=1; }
  cmp "$work/first.tar.gz" "$work/theirs-build/$tarball" ||
    { echo "$tarball: not the same from a checkout owned by another user"; status=1; }
  # Sources without git, read-only, packaged by another user: the same
  # source package, without the build folders (any folder holding a
  # CMakeCache.txt) and editors' leftovers found in the tree.
  ro=$work/read-only/zymrofix
  copy_sources "$ro"
  mkdir -p "$ro/cmake-build-debug" "$ro/examples/out"
  touch "$ro/cmake-build-debug/CMakeCache.txt" "$ro/cmake-build-debug/junk.o" "$ro/examples/out/CMakeCache.txt" \
        "$ro/.README.md.swp" "$ro/README.md~" "$ro/packaging/#copyright#" "$ro/packaging/.#copyright"
  chmod -R a-w "$ro"
  mkdir -p "$work/read-only-build"
  chown 65534:65534 "$work/read-only-build"
  chmod a+rx "$work" "$work/read-only"
  if ! (umask 022; runuser -u "$(id -nu 65534)" -- sh -c \
          's=$1 b=$2; shift 2; cmake -S "$s" -B "$b" "$@" && cmake --build "$b" --target package_source' \
          sh "$ro" "$work/read-only-build" -G Ninja -DZYMRO_TESTS=OFF) >"$work/log" 2>&1; then
    cat "$work/log"; echo "the source package of a read-only tree, made by another user, failed"; status=1
  elif ! cmp "$work/first.tar.gz" "$work/read-only-build/$tarball"; then
    diff "$work/first.sources" <(source_members "$work/read-only-build")
    echo "$tarball: not the same from a read-only tree packaged by another user"; status=1
  fi
else
  echo "note: not root, so no checkout owned by another user is tried"
fi

# The tests that take paths to programs, libraries and sources from the
# build (preloaded libraries, the compile commands, the scripts, the
# install) run in the second tree too, whose path holds a space and a link:
# its programs are built already, the test programs are added.
spaced_tests='^(Programs/FaultTest\.|Reasons\.|BreakBeforeABlockingOpen\.|PackagerFlags$|ProgramsStartWithoutHeap$|SetUpScripts$|BashCompletion$|InstallAndPackage$)'
if ! { cmake -S "$second" -B "$work/link/out" -DZYMRO_TESTS=ON -DZYMRO_WERROR=ON &&
       cmake --build "$work/link/out" -j "$jobs" --target e2e_test count_alloc; } >"$work/log" 2>&1; then
  cat "$work/log"; echo "the tests do not build in $work/link/out"; exit 1
fi
if ! ctest --test-dir "$work/link/out" -j "$jobs" -R "$spaced_tests" --output-on-failure --no-tests=error \
     >"$work/log" 2>&1; then
  cat "$work/log"; echo "the tests above fail in a folder whose path holds a space"; status=1
fi
grep -E '^[0-9]+% tests passed' "$work/log"

# The copies have no git history: without SOURCE_DATE_EPOCH the package's
# time stamps are the date of the changelog's newest entry.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  date=$(sed -n 's/^ -- .*>  //p' "$source/packaging/changelog" | head -n 1)
  expected=$(TZ=UTC0 date -d "$date" '+%b %e %H:%M %Y')
  if grep -v "$expected" <<<"$(TZ=UTC0 ar tv "$work/first.deb")"; then
    echo "the package's time stamps are not the changelog's $date"; status=1
  fi
fi
exit $status
