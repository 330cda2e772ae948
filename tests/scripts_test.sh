#!/usr/bin/env bash
# Runs scripts/deps.sh and scripts/configure.sh with a PATH of stand-in tools
# (no compiler, no apt-get, no sudo unless a case puts them there) and checks
# what they would install and how, and what they do to a build folder.
#   scripts_test.sh SOURCE_DIR
set -uo pipefail
source=$1
unset CC CXX
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $case_name: $*"; failures=$((failures + 1)); }

# A fresh folder of stand-ins: every tool deps.sh looks for, present and
# working, plus the few real ones the scripts use themselves.
make_tools() {
  rm -rf "$work/bin" "$work/lacks" "$work/log"
  mkdir -p "$work/bin" "$work/lacks"
  : >"$work/log"
  for tool in mktemp rm sed dirname env find grep; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
  for tool in cc ar cmake ninja gzip clang-tidy pkg-config man mandoc lintian dpkg-shlibdeps file strace python3; do
    printf '#!/bin/sh\nexit 0\n' >"$work/bin/$tool"
  done
  # The C++ compiler lacks the headers listed in lacks/headers; clang lacks
  # its fuzzing runtime where lacks/fuzzer exists.
  : >"$work/lacks/headers"
  cat >"$work/bin/c++" <<EOF
#!/bin/sh
read -r line
while read -r header; do
  case "\$line" in *"<\$header>"*) exit 1 ;; esac
done <$work/lacks/headers
exit 0
EOF
  cat >"$work/bin/clang++" <<EOF
#!/bin/sh
[ -e $work/lacks/fuzzer ] && exit 1
exit 0
EOF
  printf '#!/bin/sh\necho %s\n' 1000 >"$work/bin/id"
  chmod +x "$work"/bin/*
}
# sudo as it is set up by default: the environment reset.
add_sudo() {
  cat >"$work/bin/sudo" <<EOF
#!/bin/sh
echo "sudo \$*" >>$work/log
exec /usr/bin/env -i PATH="\$PATH" "\$@"
EOF
  chmod +x "$work/bin/sudo"
}
add_apt_get() {
  cat >"$work/bin/apt-get" <<EOF
#!/bin/sh
echo "apt-get DEBIAN_FRONTEND=\${DEBIAN_FRONTEND:-} \$*" >>$work/log
EOF
  chmod +x "$work/bin/apt-get"
}
as_root() { printf '#!/bin/sh\necho 0\n' >"$work/bin/id"; }
lacks() {
  local tool
  for tool in "$@"; do
    case "$tool" in
      *.h) echo "$tool" >>"$work/lacks/headers" ;;
      fuzzer) touch "$work/lacks/fuzzer" ;;
      *) rm "$work/bin/$tool" ;;
    esac
  done
}

# run SCRIPT ARGS...: runs it on the stand-ins; sets status, out, err.
run() {
  PATH=$work/bin "$BASH" "$source/scripts/$1" "${@:2}" >"$work/out" 2>"$work/err"
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}
expect() {  # expect STATUS "LOG" : the exit status and the stand-ins' log
  [ "$status" = "$1" ] || fail "exit status $status, not $1 (stderr: $err)"
  [ "$(cat "$work/log")" = "$2" ] || fail "the calls were:"$'\n'"$(cat "$work/log")"$'\n'"not:"$'\n'"$2"
}
expect_one_line_naming() {  # the one line on standard error names each package
  [ "$(wc -l <"$work/err")" = 1 ] || fail "standard error is not one line: $err"
  for package in "$@"; do
    grep -qw -- "$package" <<<"$err" || fail "standard error does not name $package: $err"
  done
}

# ---- deps.sh -----------------------------------------------------------------
case_name="everything there: silent, neither root nor apt-get nor sudo needed"
make_tools
for step in build fuzz tidy test; do
  run deps.sh $step
  expect 0 ""
  [ -z "$out$err" ] || fail "$step said: $out$err"
done

case_name="the build step checks the build tools alone"
make_tools
lacks mandoc lintian vterm.h gtest/gtest.h clang++ fuzzer clang-tidy
run deps.sh build
expect 0 ""

case_name="the fuzz step adds clang and its fuzzing runtime"
make_tools
lacks fuzzer mandoc clang-tidy
add_apt_get
as_root
run deps.sh fuzz
expect 0 "apt-get DEBIAN_FRONTEND=noninteractive update -qq
apt-get DEBIAN_FRONTEND=noninteractive install -y -qq libclang-rt-dev"

case_name="the tidy step adds clang-tidy, and the test step needs it too"
for step in tidy test; do
  make_tools
  lacks clang-tidy
  [ $step = tidy ] && lacks fuzzer mandoc
  add_apt_get
  as_root
  run deps.sh $step
  expect 0 "apt-get DEBIAN_FRONTEND=noninteractive update -qq
apt-get DEBIAN_FRONTEND=noninteractive install -y -qq clang-tidy"
done

case_name="missing tools, not root, no sudo: one line on what to install"
make_tools
lacks mandoc vterm.h strace python3
add_apt_get
run deps.sh test
expect 1 ""
expect_one_line_naming mandoc libvterm-dev strace python3

case_name="missing tools, root, no apt-get: one line on what to install"
make_tools
lacks ninja
as_root
run deps.sh build
expect 1 ""
expect_one_line_naming ninja-build

case_name="not root: only what is missing, through sudo, noninteractive"
make_tools
lacks mandoc gmock/gmock.h
add_sudo
add_apt_get
run deps.sh test
expect 0 "sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
apt-get DEBIAN_FRONTEND=noninteractive update -qq
sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libgmock-dev mandoc
apt-get DEBIAN_FRONTEND=noninteractive install -y -qq libgmock-dev mandoc"

case_name="root: apt-get itself, sudo not used"
make_tools
lacks cmake
add_sudo
add_apt_get
as_root
run deps.sh build
expect 0 "apt-get DEBIAN_FRONTEND=noninteractive update -qq
apt-get DEBIAN_FRONTEND=noninteractive install -y -qq cmake"

case_name="a compiler named in CC and CXX that is missing: its own package, nothing else"
for pair in clang-16:clang++-16:clang-16 gcc-13:g++-13:"gcc-13 g++-13" /opt/bin/clang:clang++:clang \
           x86_64-linux-gnu-gcc-99:x86_64-linux-gnu-g++-99:"gcc-99 g++-99" cc:"ccache g++-99":"g++-99 ccache"; do
  make_tools
  add_apt_get
  as_root
  IFS=: read -r c_compiler cxx_compiler packages <<<"$pair"
  CC=$c_compiler CXX=$cxx_compiler run deps.sh test
  expect 0 "apt-get DEBIAN_FRONTEND=noninteractive update -qq
apt-get DEBIAN_FRONTEND=noninteractive install -y -qq $packages"
done

# ---- configure.sh ------------------------------------------------------------
# The stand-in cmake writes down its arguments.
make_cmake() {
  make_tools
  cat >"$work/bin/cmake" <<EOF
#!/bin/sh
echo "cmake \$*" >>$work/log
EOF
  chmod +x "$work/bin/cmake"
  rm -rf "$work/tree"
  mkdir -p "$work/tree/CMakeFiles" "$work/tree/obj/base/CMakeFiles/zymro_base.dir"
  printf 'CMAKE_GENERATOR:INTERNAL=%s\nZYMRO_TESTS:BOOL=ON\n' "$1" >"$work/tree/CMakeCache.txt"
  # What make's generator leaves in the top folder and in each folder below;
  # a Makefile of someone's own stays.
  for folder in "$work/tree" "$work/tree/obj/base"; do
    printf '# CMAKE generated file: DO NOT EDIT!\nall:\n' >"$folder/Makefile"
  done
  mkdir -p "$work/tree/mine"
  printf 'all:\n' >"$work/tree/mine/Makefile"
}

case_name="a build folder that make's generator made is configured afresh"
make_cmake "Unix Makefiles"
run configure.sh "$work/tree" -DZYMRO_WERROR=ON
expect 0 "cmake -S . -B $work/tree -G Ninja -DZYMRO_WERROR=ON"
[ ! -e "$work/tree/CMakeCache.txt" ] && [ ! -e "$work/tree/CMakeFiles" ] || fail "the old cache is still there"
for stale in Makefile obj/base/Makefile obj/base/CMakeFiles; do
  [ ! -e "$work/tree/$stale" ] || fail "$stale is still there"
done
[ -e "$work/tree/mine/Makefile" ] || fail "a Makefile CMake did not write was removed"
expect_one_line_naming "Unix Makefiles"

case_name="a make folder whose cache was deleted is cleared of make's files too"
make_cmake "Unix Makefiles"
rm "$work/tree/CMakeCache.txt"
run configure.sh "$work/tree"
expect 0 "cmake -S . -B $work/tree -G Ninja"
for stale in Makefile obj/base/Makefile obj/base/CMakeFiles; do
  [ ! -e "$work/tree/$stale" ] || fail "$stale is still there"
done
[ -e "$work/tree/mine/Makefile" ] || fail "a Makefile CMake did not write was removed"
expect_one_line_naming "Unix Makefiles"

case_name="a relative folder is the caller's, not the source tree's"
make_cmake Ninja
mkdir -p "$work/elsewhere"
cd "$work/elsewhere" || exit 1
run configure.sh mybuild -DX=1
cd "$work" || exit 1
expect 0 "cmake -S . -B $work/elsewhere/mybuild -G Ninja -DX=1"

case_name='a source or build path holding $ or " is refused, naming it'
make_cmake Ninja
mkdir -p "$work/src\$x/scripts" "$work/src\"q/scripts"
for tree in "$work/src\$x" "$work/src\"q" "$source:$work/b\$HOME" "$source:$work/b\"q"; do
  script=${tree%%:*}/scripts/configure.sh
  [ "$script" = "$source/scripts/configure.sh" ] || cp "$source/scripts/configure.sh" "$script"
  build=$work/build
  [[ $tree == *:* ]] && build=${tree#*:}
  PATH=$work/bin "$BASH" "$script" "$build" >"$work/out" 2>"$work/err"
  status=$? err=$(cat "$work/err")
  expect 2 ""
  expect_one_line_naming "${tree#*:}"
done

case_name="a Ninja build folder keeps its cache"
make_cmake Ninja
run configure.sh "$work/tree"
expect 0 "cmake -S . -B $work/tree -G Ninja"
[ -e "$work/tree/CMakeCache.txt" ] && [ -e "$work/tree/obj/base/CMakeFiles" ] || fail "the cache was removed"
[ -z "$err" ] || fail "it said: $err"

[ $failures = 0 ] && echo "scripts: ok"
exit $((failures > 0))
