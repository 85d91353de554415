#!/bin/sh
# cmake --install into a fresh prefix puts the program and its man page in
# place, the installed program runs, and the man page names every option that
# --help lists.
set -eu
build=$1
prefix=$2
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
program="$prefix/bin/wlrci"
page="$prefix/share/man/man1/wlrci.1"
test -x "$program" || { echo "no $program"; exit 1; }
test -f "$page" || { echo "no $page"; exit 1; }
"$program" --version | grep -q '^wlrci ' || { echo "the installed wlrci does not run"; exit 1; }
status=0
for option in $("$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  # troff writes each dash of an option as \-
  grep -q -- "$(printf '%s' "$option" | sed 's/-/\\\\-/g')" "$page" || { echo "the man page lacks $option"; status=1; }
done
rm -rf "$prefix"
exit $status
