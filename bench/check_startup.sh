#!/bin/sh
# Checks that the programs start lean: no exception runtime linked in (its
# guard functions and heap pool would come with it), and no heap allocation
# anywhere in a whole run, before main or after, but for what the C library
# allocates to read the locale's character set at the start of main (setlocale
# and iconv; count_alloc.c counts that apart and says how it finds its end).
# One run is made under a Latin-1 locale, so that the set's table is built
# with iconv too, and one under BIG5, whose typed characters are read with
# iconv during the run.
#   check_startup.sh PROGRAM_DIR COUNTER_LIBRARY
set -eu
dir=$1
counter=$2
# LD_PRELOAD splits a path at its spaces: the counter goes by its name, found
# through LD_LIBRARY_PATH.
counter_dir=${counter%/*}
counter_name=${counter##*/}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# sample_lines [FIELD=TEXT]...: the tests' sample answers (their one source,
# tests/support/sample_answers.h) as the lines of a batch run, each FIELD
# given answers TEXT instead.
sample_answers="$(dirname "$0")/../tests/support/sample_answers.h"
sample_lines() {
  sed -n 's/^ *{"\([A-Za-z]*\)", "\([^"]*\)".*/\1=\2/p' "$sample_answers" >"$work/answers"
  [ -s "$work/answers" ] || { echo "$sample_answers: no sample answers" >&2; exit 1; }
  while IFS= read -r row; do
    answer=${row#*=}
    for override in "$@"; do
      [ "${override%%=*}" = "${row%%=*}" ] && answer=${override#*=}
    done
    printf '%s\n' "$answer"
  done <"$work/answers"
}
status=0
for program in macfix fonfix; do
  if nm -C "$dir/$program" | grep -E '__cxa_guard_acquire|__cxa_allocate_exception|emergency_pool'; then
    echo "$program links in the exception runtime" >&2
    status=1
  fi
done
printf '{send FORENAME SURN} CITY STATE 0000000000| (Graphics Prompt) {send N|\r\n' >"$work/ZYMRO.MAC"
printf '{Gull Point}+++0000000000/board\r\n' >"$work/ZYMRO1.FON"
printf '{Gull}+++{12}==========\r\n{Mill}+++{34}==========\r\n' >"$work/ZYMRO.FON"
cd /
# The options (getopt_long, -C, the summary of -v) and a wrong option's
# message count too.
sample_lines |
  LD_LIBRARY_PATH="$counter_dir" LD_PRELOAD="$counter_name" ZYMRO_ALLOC_LOG="$work/macfix.log" \
    "$dir/macfix" -v -C "$work" --batch >/dev/null 2>&1
LD_LIBRARY_PATH="$counter_dir" LD_PRELOAD="$counter_name" ZYMRO_ALLOC_LOG="$work/fonfix.log" \
  "$dir/fonfix" --verb --directory="$work" --batch </dev/null >/dev/null 2>&1
LD_LIBRARY_PATH="$counter_dir" LD_PRELOAD="$counter_name" ZYMRO_ALLOC_LOG="$work/wrong.log" \
  "$dir/macfix" "--ver$(printf '\033')" >/dev/null 2>&1 || true
runs="macfix fonfix wrong"
mkdir "$work/locales"
if localedef -i en_US -f ISO-8859-1 "$work/locales/en_US.ISO-8859-1" >/dev/null 2>&1; then
  mkdir -p "$work/latin1"
  cp "$work/ZYMRO.MAC" "$work/latin1/"
  sample_lines "FirstName=$(printf 'Zo\353')" "LastName=$(printf 'M\374ller')" |
    LOCPATH="$work/locales" LC_ALL=en_US.ISO-8859-1 \
      LD_LIBRARY_PATH="$counter_dir" LD_PRELOAD="$counter_name" ZYMRO_ALLOC_LOG="$work/latin1.log" \
      "$dir/macfix" -C "$work/latin1" --batch >/dev/null 2>&1
  runs="$runs latin1"
  [ -s "$work/latin1/ZYMROUP.MAC" ] || { echo "the Latin-1 run wrote nothing" >&2; status=1; }
else
  echo "note: no Latin-1 locale could be made (localedef); that run is left out" >&2
fi
# A set of several bytes a character: what is typed is read through the
# iconv descriptor opened at the start, which must not allocate.
if localedef -i C -f BIG5 "$work/locales/zz_TW.BIG5" >/dev/null 2>&1; then
  mkdir -p "$work/big5"
  cp "$work/ZYMRO.MAC" "$work/big5/"
  sample_lines "FirstName=$(printf 'Jo\261ihn')" |
    LOCPATH="$work/locales" LC_ALL=zz_TW.BIG5 \
      LD_LIBRARY_PATH="$counter_dir" LD_PRELOAD="$counter_name" \
      ZYMRO_ALLOC_LOG="$work/big5.log" "$dir/macfix" -C "$work/big5" --batch >/dev/null 2>&1
  runs="$runs big5"
  grep -q John "$work/big5/ZYMROUP.MAC" || { echo "the BIG5 run did not read John" >&2; status=1; }
else
  echo "note: no BIG5 locale could be made (localedef); that run is left out" >&2
fi
for program in $runs; do
  read -r before after set_up <"$work/$program.log"
  if [ "$before" != 0 ] || [ "$after" != 0 ]; then
    echo "$program: $before heap allocations before main, $after from main on" \
         "(besides $set_up reading the locale)" >&2
    status=1
  fi
done
[ -s "$work/ZYMROUP.MAC" ] && [ -s "$work/ZYMROUP.FON" ] || { echo "a run wrote nothing" >&2; status=1; }
for program in $runs; do echo "$program: $(cat "$work/$program.log")"; done
exit $status
