#!/usr/bin/env bash
# Checks for each tool a step needs and installs, with apt-get, the Debian
# packages of only those missing. With nothing missing it needs neither root,
# apt-get nor a network; where it cannot install it says in one line what to
# install by hand, and fails.
#   scripts/deps.sh [build|fuzz|tidy|test]
# build: compilers, CMake and Ninja (scripts/run-example.sh); fuzz: clang and
# its fuzzing runtime too; tidy: clang and clang-tidy (scripts/tidy.sh);
# test: everything scripts/test.sh runs.
set -euo pipefail
step=${1:-build}
case "$step" in
  build|fuzz|tidy|test) ;;
  *) echo "usage: scripts/deps.sh [build|fuzz|tidy|test]" >&2; exit 2 ;;
esac

missing=()
# need PACKAGE COMMAND...: PACKAGE is missing unless COMMAND succeeds.
need() {
  local package=$1
  shift
  if ! "$@" >/dev/null 2>&1; then
    case " ${missing[*]} " in *" $package "*) ;; *) missing+=("$package") ;; esac
  fi
}
# compiler_words VARIABLE DEFAULT: sets words to the command in CC or CXX,
# split as make and CMake split it, and compiler to the compiler in it: the
# word after a launcher such as ccache.
compiler_words() {
  read -r -a words <<<"${!1:-$2}"
  [ ${#words[@]} -gt 0 ] || words=("$2")
  compiler=${words[0]}
  case "${compiler##*/}" in
    ccache|sccache|distcc|icecc) [ ${#words[@]} -gt 1 ] && compiler=${words[1]} ;;
  esac
}
# header FILE: the C++ compiler finds the header; while that compiler is
# missing, another one looks (the headers' packages serve every compiler).
header() {
  local words compiler
  compiler_words CXX c++
  if command -v "$compiler" && command -v "${words[0]}"; then
    compiler=("${words[@]}")
  else
    compiler=(c++)
  fi
  # A here-string, not a pipe: a compiler that is done before it has read
  # all of its input must not fail the check by a write into a closed pipe.
  "${compiler[@]}" -E -x c++ - -o /dev/null <<<"#include <$1>"
}
# fuzzer_runtime: clang links a libFuzzer target.
fuzzer_runtime() {
  local scratch
  scratch=$(mktemp -d)
  printf '%s\n' 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
    >"$scratch/f.cc"
  clang++ -fsanitize=fuzzer "$scratch/f.cc" -o "$scratch/f"
  local status=$?
  rm -rf "$scratch"
  return $status
}

# compiler_package COMPILER DEFAULT: the Debian package of a compiler named
# in CC or CXX (clang-16 and clang++-16 are clang-16's, g++-12 and
# x86_64-linux-gnu-g++-12 are g++-12's, cc and c++ the default's); a name of
# no package known stands for itself.
compiler_package() {
  local name=${1##*/}
  [[ $name =~ ^[a-z0-9_]+-linux-gnu[a-z0-9]*-(.+)$ ]] && name=${BASH_REMATCH[1]}
  case "$name" in
    cc|c++) echo "$2" ;;
    clang++) echo clang ;;
    clang++-[0-9]*) echo "clang-${name#clang++-}" ;;
    *) echo "$name" ;;
  esac
}
# A launcher before the compiler (CXX="ccache g++") is needed as well.
for variable in CC:cc:gcc CXX:c++:g++; do
  IFS=: read -r variable command package <<<"$variable"
  compiler_words "$variable" "$command"
  need "$(compiler_package "$compiler" "$package")" command -v "$compiler"
  [ "$compiler" = "${words[0]}" ] || need "${words[0]##*/}" command -v "${words[0]}"
done
need binutils command -v ar
need cmake command -v cmake
need ninja-build command -v ninja
need gzip command -v gzip
if [ "$step" != build ]; then
  need clang command -v clang++
fi
case "$step" in fuzz|test) need libclang-rt-dev fuzzer_runtime ;; esac
case "$step" in tidy|test) need clang-tidy command -v clang-tidy ;; esac
if [ "$step" = test ]; then
  need pkg-config command -v pkg-config
  need libgtest-dev header gtest/gtest.h
  need libgmock-dev header gmock/gmock.h
  need libvterm-dev header vterm.h
  need man-db command -v man
  need mandoc command -v mandoc
  need lintian command -v lintian
  need dpkg-dev command -v dpkg-shlibdeps
  need file command -v file
  # The tests that trace the programs' system calls, and the coverage
  # report's own test.
  need strace command -v strace
  need python3 command -v python3
  # The character maps the terminal tests build their locales from
  # (localedef): Latin-1, KOI8-R and the sets of several bytes a character.
  need locales test -e /usr/share/i18n/charmaps/ISO-8859-1.gz
  need locales test -e /usr/share/i18n/charmaps/BIG5.gz
fi
[ ${#missing[@]} -eq 0 ] && exit 0

by_hand() {
  echo "scripts/deps.sh: $1; install by hand: ${missing[*]} (Debian package names)" >&2
  exit 1
}
command -v apt-get >/dev/null || by_hand "missing tools and no apt-get"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || by_hand "missing tools, not root and no sudo"
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
# env passes the setting through sudo, which would drop an exported one.
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
"${apt[@]}" update -qq || by_hand "apt-get update failed"
"${apt[@]}" install -y -qq "${missing[@]}" >/dev/null || by_hand "apt-get install failed"
