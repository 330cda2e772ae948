#!/usr/bin/env bash
# Installs into a scratch prefix, checks that the programs run from there and
# that their manual pages render cleanly (no warning from man or mandoc, no
# word hyphenated at any width), then builds the Debian package with the
# package target, checks that it holds the same files, hardened programs and
# one time stamp, runs lintian on it (any finding, to the pedantic and
# informational ones, fails), and checks that the source package holds the
# files git tracks. Everything is installed and packaged under umask 077:
# every installed file and package member still gets the usual mode.
#   install_test.sh BUILD_DIR SOURCE_DIR C_COMPILER "HARDENING..."
# HARDENING names what the build added (pie relro now stack-protector
# stack-clash cet fortify); each must show in the programs.
set -euo pipefail
build=$1
source=$2
cc=$3
hardening=$4
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
umask 077
# modes_fixed LISTING: a listing of modes and names (ls -l or tar -tv) whose
# directories and programs are 0755, other files 0644 and links links.
modes_fixed() {
  ! grep -vE '^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x|lrwxrwxrwx) ' <<<"$1"
}

cmake --build "$build" --target compressed_docs >/dev/null
# The folders the install makes are 0755 too; one that was there (as a
# system's /usr/local/share may be 2775) keeps its mode.
mkdir -m 0750 "$prefix/share"
cmake --install "$build" --prefix "$prefix" >/dev/null
modes_fixed "$(find "$prefix" -mindepth 1 ! -path "$prefix/share" -exec stat -c '%A %n' {} +)" ||
  { echo "the installed files and folders above have other modes (umask 077)"; exit 1; }
[ "$(stat -c %a "$prefix" "$prefix/share")" = $'700\n750' ] ||
  { echo "the install changed the modes of folders that were there: $(stat -c '%a %n' "$prefix" "$prefix/share")"; exit 1; }
# The package's version, as the build folder's cpack configuration has it:
# --version's first line, the manual pages' headers and the .deb say it.
package_version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
for program in macfix fonfix; do
  version=$("$prefix/bin/$program" --version)
  [ "$(head -n 1 <<<"$version")" = "$program (zymrofix) $package_version" ] ||
    { echo "$program --version: $(head -n 1 <<<"$version"), not the package's $package_version"; exit 1; }
  grep -q "^License MIT: <https://opensource.org/licenses/MIT>\$" <<<"$version"
  page="$prefix/share/man/man1/$program.1.gz"
  [ -f "$page" ] || { echo "$page: missing"; exit 1; }
  for width in 80 66 50; do
    text=$(MANWIDTH=$width MAN_KEEP_FORMATTING= man --warnings -l "$page" 2>"$prefix/warnings")
    if [ -s "$prefix/warnings" ]; then
      echo "$page: warnings while rendering at $width columns:"; cat "$prefix/warnings"; exit 1
    fi
    # A line that ends in a hyphen after a letter or digit is a hyphenated
    # word: a file name, option or command cut in two.
    if grep -nE '[[:alnum:]](‐|-)$' <<<"$text"; then
      echo "$page: a word is hyphenated at $width columns"; exit 1
    fi
  done
  lint=$(zcat "$page" | mandoc -T lint 2>&1 || true)
  if [ -n "$lint" ]; then
    echo "$page: mandoc -T lint:"; echo "$lint"; exit 1
  fi
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES BUGS EXAMPLES \
                 AUTHORS "REPORTING BUGS" COPYRIGHT; do
    grep -q "^$section\$" <<<"$text" || { echo "$page: no $section section"; exit 1; }
  done
  header=$(zcat "$page" | head -n 1)
  [[ $header == ".TH ${program^^} 1 "*" \"zymrofix $package_version\" "* ]] ||
    { echo "$page: the header is not the package's version $package_version: $header"; exit 1; }
  grep -q "MIT" <<<"$text" || { echo "$page: no licence named"; exit 1; }
  grep -q -- "--batch" <<<"$text"
  completion=$prefix/share/bash-completion/completions/$program
  [ -f "$completion" ] || { echo "$completion: missing"; exit 1; }
  grep -q "^complete -F .* $program\( \|\$\)" "$completion" || { echo "$completion: does not complete $program"; exit 1; }
done

# The package target makes the Debian package and nothing else.
rm -f "$build"/*.deb "$build"/zymrofix-*
# An empty SOURCE_DATE_EPOCH counts as unset, as for the other tools that
# read it: the time stamps checked below are then the last commit's.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-} cmake --build "$build" --target package >/dev/null
made=$(cd "$build" && ls ./*.deb ./zymrofix-* 2>/dev/null || true)
if [ "$made" != "./zymrofix_1.0.0_$(dpkg --print-architecture).deb" ]; then
  echo "the package target made:"; echo "$made"; exit 1
fi
deb=$(ls "$build"/*.deb)
[ "$(dpkg-deb -f "$deb" Version)" = "$package_version" ] || { echo "$deb: not version $package_version"; exit 1; }
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/macfix ./usr/bin/fonfix ./usr/share/man/man1/macfix.1.gz \
            ./usr/share/man/man1/fonfix.1.gz ./usr/share/doc/zymrofix/copyright \
            ./usr/share/doc/zymrofix/changelog.gz ./usr/share/bash-completion/completions/macfix \
            ./usr/share/bash-completion/completions/fonfix; do
  grep -q " $path\$" <<<"$contents" || { echo "$deb lacks $path"; exit 1; }
done
# The copyright file is in Debian's machine-readable format, and its licence
# is the one in LICENSE, word for word.
copyright=$source/packaging/copyright
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' <(head -n 1 "$copyright") ||
  { echo "$copyright: no Format line first"; exit 1; }
awk -v RS= '/^Files:/ && !(/\nCopyright:/ && /\nLicense: Expat/) { bad = 1 } END { exit bad }' "$copyright" ||
  { echo "$copyright: a Files paragraph without its copyright or licence"; exit 1; }
if ! diff <(awk -v RS= '/^License: Expat\n/' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//') \
          <(sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE"); then
  echo "$copyright: the licence text is not LICENSE's (< copyright, > LICENSE)"; exit 1
fi

modes_fixed "$(dpkg-deb --fsys-tarfile "$deb" | tar -tv)" || { echo "$deb: the members above have other modes"; exit 1; }
modes_fixed "$(dpkg-deb --ctrl-tarfile "$deb" | tar -tv)" || { echo "$deb: the control members above have other modes"; exit 1; }

# lintian says on standard error that it runs as root; its findings go to
# standard output.
findings=$(lintian --pedantic --info "$deb" 2>/dev/null || echo "(lintian failed: exit status $?)")
if [ -n "$findings" ]; then
  echo "lintian --pedantic --info $deb:"; echo "$findings"; exit 1
fi
# Every time stamp in the package is SOURCE_DATE_EPOCH: the environment's, or
# the last commit's in a git tree.
epoch=${SOURCE_DATE_EPOCH:-}
if [ -z "$epoch" ] && git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
  epoch=$(git -C "$source" log -1 --format=%ct)
fi
if [ -n "$epoch" ]; then
  stamp=$(date -u -d "@$epoch" '+%F %T')
  members=$(TZ=UTC0 ar tv "$deb")
  files=$(dpkg-deb --ctrl-tarfile "$deb" | tar -tv --full-time --utc
          dpkg-deb --fsys-tarfile "$deb" | tar -tv --full-time --utc)
  # ar gives the minute; both list one entry a line.
  if grep -v "$(date -u -d "@$epoch" '+%b %e %H:%M %Y')" <<<"$members" ||
     grep -v "$stamp" <<<"$files"; then
    echo "$deb: time stamps other than $stamp (SOURCE_DATE_EPOCH $epoch)"; exit 1
  fi
fi

# The shipped programs are hardened as the build says.
dpkg-deb -x "$deb" "$prefix/deb"
# The C library's start-up files carry the CET note on some systems only; a
# program can carry it only where they do.
printf 'int main(void) { return 0; }\n' >"$prefix/cet.c"
cet_note=no
if "$cc" -fcf-protection "$prefix/cet.c" -o "$prefix/cet" 2>/dev/null &&
   grep -q 'x86 feature: IBT, SHSTK' <<<"$(readelf -nW "$prefix/cet")"; then
  cet_note=yes
fi
for program in macfix fonfix; do
  shipped=$prefix/deb/usr/bin/$program
  built=$build/$program
  dynamic=$(readelf -dW "$shipped")
  segments=$(readelf -lW "$shipped")
  notes=$(readelf -nW "$shipped")
  imports=$(nm -D --undefined-only "$shipped")
  found=()
  for feature in $hardening; do
    case $feature in
      pie) grep -q 'FLAGS_1.*PIE' <<<"$dynamic" ;;
      relro) grep -q GNU_RELRO <<<"$segments" ;;
      now) grep -q 'BIND_NOW' <<<"$dynamic" && grep -q 'FLAGS_1.*NOW' <<<"$dynamic" ;;
      stack-protector) grep -qE ' __stack_chk_fail(@|$)' <<<"$imports" ;;
      fortify) grep -qE ' __[a-z0-9_]+_chk(@|$)' <<<"$(grep -v __stack_chk_fail <<<"$imports")" ;;
      # GCC lists its switches in the debugging information; without them, a
      # frame larger than a page shows the protection: the stack pointer goes
      # down a page and the page is touched. (The readers here read to the
      # end: under pipefail a writer cut short fails.)
      stack-clash)
        readelf --debug-dump=info "$built" 2>/dev/null | grep 'DW_AT_producer.*-fstack-clash-protection' >/dev/null ||
          objdump -d --no-show-raw-insn "$built" |
            awk '/sub +\$0x1000,%rsp/ { page = 1; next }
                 page && /(or|mov)q? +\$0x0,\(%rsp\)/ { probed = 1 }
                 { page = 0 }
                 END { exit !probed }' ;;
      cet)
        if [ $cet_note = yes ]; then
          grep -q 'x86 feature: IBT, SHSTK' <<<"$notes"
        else
          objdump -d --no-show-raw-insn --disassemble=main "$built" | grep -A1 '<main>:' | grep endbr64 >/dev/null
        fi ;;
      *) echo "unknown hardening feature $feature"; false ;;
    esac || { echo "$shipped: no $feature"; exit 1; }
    found+=("$feature")
  done
  echo "$program: hardened: ${found[*]} (CET note from the start-up files: $cet_note)"
done

# The source package holds the files git tracks, and only those.
if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
  rm -f "$build"/zymrofix-*-Source.*
  cmake --build "$build" --target package_source >/dev/null
  tarball=$(ls "$build"/zymrofix-*-Source.tar.gz)
  modes_fixed "$(tar -tvzf "$tarball")" || { echo "$tarball: the members above have other modes"; exit 1; }
  if ! diff <(tar -tzf "$tarball" | grep -v '/$' | sed 's|^[^/]*/||' | sort) \
            <(git -C "$source" ls-files | while read -r f; do [ -e "$source/$f" ] && echo "$f"; done | sort); then
    echo "$tarball: not the tracked files (< in the tarball, > tracked)"; exit 1
  fi
fi
echo "install and package: ok"
