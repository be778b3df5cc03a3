#!/usr/bin/env bash
# The example of bmove(3) builds and runs as the page says, against an
# install under a prefix of the loader's own: its program, built with the
# page's command for such a prefix (its /opt/bmove/lib replaced by the
# install's library folder), prints what the page says it prints.
#
#   man3_example_test.sh PAGE PREFIX LIBDIR WORK
set -euo pipefail
page=$(realpath -- "$1")
prefix=$2
libdir=$3
work=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work"

# The page's examples (.EX to .EE) from EXAMPLES on, roff escapes undone,
# one file each: example-1 the program, then the commands.
awk '/^\.SH / { inside = $2 == "EXAMPLES" } inside && /^\.EX$/ { n++; on = 1; next }
     /^\.EE$/ { on = 0 } on { print > ("example-" n) }' "$page"
sed -i -e 's/\\e/\\/g' -e 's/\\-/-/g' example-*
mv example-1 example.c
build=$(grep -l 'rpath' example-* || true)
[ -n "$build" ] || { echo "no command with an rpath among the examples of $page"; exit 1; }
grep -q /opt/bmove/lib "$build" || { echo "the rpath example of $page names no /opt/bmove/lib"; exit 1; }
sed -i "s|/opt/bmove/lib|$prefix/$libdir|g" "$build"

# The words after "it prints", set in italics.
promised=$(awk 'said { print; exit } /^it prints$/ { said = 1 }' "$page" | sed -n 's/^\.IR "\(.*\)".*/\1/p')
[ -n "$promised" ] || { echo "$page does not say what the example prints"; exit 1; }

env -u LD_LIBRARY_PATH bash -eu "$build"
output=$(env -u LD_LIBRARY_PATH ./a.out)
if [ "$output" != "$promised" ]; then
  echo "the example of $page printed '$output', not '$promised'"
  exit 1
fi
echo "the example of $page, built against $prefix, prints '$output'"
