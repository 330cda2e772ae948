#!/usr/bin/env bash
# Installs into a scratch prefix, checks that the programs run from there and
# that their manual pages render, then builds the Debian package and checks
# that it holds the same files.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
for program in macfix fonfix; do
  "$prefix/bin/$program" --version | grep -q "^$program "
  page="$prefix/share/man/man1/$program.1"
  # man -l renders the page; groff's warnings (-ww) would show on stderr.
  text=$(MANWIDTH=80 MAN_KEEP_FORMATTING= man -l "$page" 2>"$prefix/warnings")
  if [ -s "$prefix/warnings" ]; then
    echo "$page: warnings while rendering:"; cat "$prefix/warnings"; exit 1
  fi
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLE FILES; do
    grep -q "^$section" <<<"$text" || { echo "$page: no $section section"; exit 1; }
  done
  grep -q -- "--batch" <<<"$text"
done

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/*.deb | head -n 1)
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/macfix ./usr/bin/fonfix ./usr/share/man/man1/macfix.1 ./usr/share/man/man1/fonfix.1; do
  grep -q " $path\$" <<<"$contents" || { echo "$deb lacks $path"; exit 1; }
done
echo "install and package: ok"
