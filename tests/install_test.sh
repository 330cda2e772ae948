#!/usr/bin/env bash
# Installs into a scratch prefix, checks that the programs run from there and
# that their manual pages render cleanly (no warning from man or mandoc, no
# word hyphenated at any width), then builds the Debian package, checks that
# it holds the same files, and runs lintian on it: any error or warning fails.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --build "$build" --target compressed_docs >/dev/null
cmake --install "$build" --prefix "$prefix" >/dev/null
for program in macfix fonfix; do
  version=$("$prefix/bin/$program" --version)
  grep -q "^$program " <<<"$version"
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
  grep -q "MIT" <<<"$text" || { echo "$page: no licence named"; exit 1; }
  grep -q -- "--batch" <<<"$text"
done

(cd "$build" && rm -f ./*.deb && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/*.deb | head -n 1)
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/macfix ./usr/bin/fonfix ./usr/share/man/man1/macfix.1.gz \
            ./usr/share/man/man1/fonfix.1.gz ./usr/share/doc/zymrofix/copyright \
            ./usr/share/doc/zymrofix/changelog.gz; do
  grep -q " $path\$" <<<"$contents" || { echo "$deb lacks $path"; exit 1; }
done
# lintian says on standard error that it runs as root; its findings go to
# standard output.
if ! findings=$(lintian --fail-on error,warning "$deb" 2>/dev/null); then
  echo "lintian $deb:"; echo "$findings"; lintian "$deb" || true; exit 1
fi
echo "install and package: ok"
