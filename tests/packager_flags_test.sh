#!/usr/bin/env bash
# Configures fresh build folders the way packagers and developers do and
# reads the compile and link commands of the programs: the environment's
# CPPFLAGS, CFLAGS, CXXFLAGS and LDFLAGS are used and win over the defaults,
# and the fortified calls go exactly to the build types that optimise.
#   packager_flags_test.sh SOURCE_DIR C_COMPILER CXX_COMPILER
set -uo pipefail
source=$1
cc=$2
cxx=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $case_name: $*"; failures=$((failures + 1)); }

# configure ENV-ASSIGNMENT... -- CMAKE-OPTION...: a fresh folder, with the
# compilers in case_cc and case_cxx when set; sets compile_cxx, compile_c (a C
# file's command) and link (the program's).
configure() {
  local assignments=()
  while [ "$1" != -- ]; do assignments+=("$1"); shift; done
  shift
  rm -rf "$work/build"
  if ! env -u CPPFLAGS -u CFLAGS -u CXXFLAGS -u LDFLAGS "${assignments[@]}" \
       cmake -S "$source" -B "$work/build" -G Ninja -DZYMRO_TESTS=OFF \
       -DCMAKE_C_COMPILER="${case_cc:-$cc}" -DCMAKE_CXX_COMPILER="${case_cxx:-$cxx}" "$@" \
       >"$work/log" 2>&1; then
    cat "$work/log"; fail "cmake failed"; return
  fi
  local commands
  # (count_alloc, a C library, is not in the sanitizer builds.)
  commands=$(ninja -C "$work/build" -t commands macfix; ninja -C "$work/build" -t commands count_alloc 2>/dev/null)
  # (A path with a space comes quoted.)
  compile_cxx=$(grep -m1 -E -- '-c .*/macfix/main\.cc.?$' <<<"$commands")
  compile_c=$(grep -m1 -E -- '-c .*/count_alloc\.c.?$' <<<"$commands")
  # CMake spells a linker option -Xlinker for clang, -Wl for GCC.
  link=$(grep -m1 -- '-o macfix ' <<<"$commands" | sed 's/-Xlinker -z -Xlinker /-Wl,-z,/g')
}
# has "COMMAND" WORD...: each word is in the command; lacks: none is.
has() {
  local command=$1 word
  shift
  for word in "$@"; do [[ " $command " == *" $word "* ]] || fail "no $word in: $command"; done
}
lacks() {
  local command=$1 word
  shift
  for word in "$@"; do [[ " $command " != *" $word "* ]] || fail "$word in: $command"; done
}
case_name="a packager's flags, with CPPFLAGS, win over the defaults"
configure CPPFLAGS="-DPACKAGER_PROBE=1 -D_FORTIFY_SOURCE=2" CFLAGS="-O2 -fno-stack-protector" \
  CXXFLAGS="-O2 -fno-stack-protector" LDFLAGS="-Wl,-z,lazy" -- -DCMAKE_BUILD_TYPE=None
has "$compile_cxx" -DPACKAGER_PROBE=1 -D_FORTIFY_SOURCE=2 -fno-stack-protector -fstack-clash-protection
lacks "$compile_cxx" -D_FORTIFY_SOURCE=3 -U_FORTIFY_SOURCE -fstack-protector-strong
has "$compile_c" -DPACKAGER_PROBE=1 -fno-stack-protector
has "$link" -Wl,-z,lazy -Wl,-z,relro
lacks "$link" -Wl,-z,now

case_name="the defaults, fortified in the build types that optimise"
for type in Release RelWithDebInfo MinSizeRel None:-O2 Debug:-O1; do
  flags=()
  upper=${type%%:*}
  upper=${upper^^}
  [[ $type == *:* ]] && flags=(-DCMAKE_CXX_FLAGS_"$upper"="${type#*:}" -DCMAKE_C_FLAGS_"$upper"="${type#*:}")
  configure -- -DCMAKE_BUILD_TYPE="${type%%:*}" "${flags[@]}"
  has "$compile_cxx" -fstack-protector-strong -fstack-clash-protection -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3
  has "$link" -Wl,-z,relro -Wl,-z,now
done

case_name="no fortified calls without the optimiser or with the sanitizers"
for options in "-DCMAKE_BUILD_TYPE=Debug" "-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O0" \
               "-DZYMRO_SANITIZE=ON"; do
  # shellcheck disable=SC2086
  configure -- $options
  lacks "$compile_cxx" -D_FORTIFY_SOURCE=3 -D_FORTIFY_SOURCE=2
  has "$compile_cxx" -fstack-protector-strong
done

# The test programs build under a packager's flags too, with warnings as
# errors, with this build's compilers and with clang: the fault library
# defines the calls that fortified headers turn into inline wrappers.
case_name="the fault library under a packager's -D_FORTIFY_SOURCE=2"
compilers=("$cc:$cxx")
command -v clang >/dev/null && command -v clang++ >/dev/null && compilers+=(clang:clang++)
for pair in "${compilers[@]}"; do
  case_cc=${pair%%:*} case_cxx=${pair#*:}
  configure CPPFLAGS=-D_FORTIFY_SOURCE=2 CFLAGS=-O2 CXXFLAGS=-O2 -- \
    -DCMAKE_BUILD_TYPE=None -DZYMRO_TESTS=ON -DZYMRO_WERROR=ON
  has "$(ninja -C "$work/build" -t commands fault_inject | grep -E -- '-c .*/fault_inject\.c.?$')" -D_FORTIFY_SOURCE=2
  ninja -C "$work/build" fault_inject >"$work/log" 2>&1 || { cat "$work/log"; fail "$case_cc: the fault library does not build"; }
  # The programs' own sources are checked under clang too, with their build
  # commands as they stand (flags, -Werror) but no code generated: clang
  # warns of things that GCC does not.
  [ "$case_cc" = clang ] || continue
  ninja -C "$work/build" -t commands macfix fonfix | grep -E -- ' -c .*\.cc?.?$' |
    sed -E 's/ -MD / /; s/ -MT [^ ]+ / /; s/ -MF [^ ]+ / /; s/ -o [^ ]+ / /; s/$/ -fsyntax-only/' >"$work/syntax"
  [ -s "$work/syntax" ] || fail "no compile commands for the programs"
  (cd "$work/build" && xargs -d '\n' -P 4 -n 1 sh -c 'eval "$1"' sh <"$work/syntax") >"$work/log" 2>&1 ||
    { cat "$work/log"; fail "clang warns of the programs' sources"; }
done
unset case_cc case_cxx

[ $failures = 0 ] && echo "packager flags: ok"
exit $((failures > 0))
