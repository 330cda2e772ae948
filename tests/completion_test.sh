#!/usr/bin/env bash
# Sources the bash completion and asks it what bash would ask at a Tab: the
# options after "-" and "--" (the same as each program's --help lists), and
# the directories, never the files, after -C and --directory.
#   completion_test.sh COMPLETION_FILE BUILD_DIR
set -uo pipefail
completion=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $case_name: $*"; failures=$((failures + 1)); }

# shellcheck source=/dev/null
source "$completion"
# complete WORD...: the words of the command line, the last the one being
# completed, split as bash splits them; prints the completions, one a line.
complete_words() {
  local program=$1 registered function
  registered=$(complete -p "$program" 2>/dev/null) || { echo "no completion for $program"; return; }
  function=$(sed -n 's/.* -F \([^ ]*\) .*/\1/p' <<<"$registered")
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function" "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort
}
expect() {  # expect "EXPECTED" WORD...
  local expected=$1 got
  shift
  got=$(complete_words "$@")
  [ "$got" = "$expected" ] || fail "$*|: got"$'\n'"$got"$'\n'"not"$'\n'"$expected"
}

for program in macfix fonfix; do
  case_name="$program: the long options, as --help lists them"
  listed=$("$build/$program" --help | grep -oE '^ +(-[A-Za-z], )?--[a-z]+=?' | grep -oE -- '--[a-z]+=?' | sort)
  [ -n "$listed" ] || fail "--help lists no option"
  expect "$listed" "$program" --
  expect "$(printf '%s\n' --verbose --version)" "$program" --ver
  case_name="$program: the short options too after a dash"
  # shellcheck disable=SC2086 # one option a word
  expect "$(printf '%s\n' $listed -C -V -h -v | sort)" "$program" -
done

mkdir -p "$work/sub" "$work/with space" "$work/.hidden"
: >"$work/file"
: >"$work/sub2"
cd "$work" || exit 1
dirs=$(printf '%s\n' .hidden sub "with space" | sort)
case_name="-C completes the directories, not the files"
expect "$dirs" macfix -C ""
expect sub fonfix -C s
expect "with space" macfix --batch -C w
case_name="--directory DIR and --directory=DIR complete the directories"
expect "$dirs" macfix --directory ""
expect "$dirs" macfix --directory =
expect sub fonfix --directory = s
case_name="an abbreviation of --directory, as the programs take it"
expect "$dirs" macfix --dir ""
expect sub fonfix --d = s
expect "with space" macfix --direc w
expect --dir=sub macfix --dir=s
expect "" macfix --dirx s
case_name="nothing after --, the programs take no operands"
expect "" macfix -- -
expect "" macfix -v ""

[ $failures = 0 ] && echo "bash completion: ok"
exit $((failures > 0))
