#!/usr/bin/env bash
# The example in bmove-demo(1) is what the program writes, byte for byte:
# the space after a short line's last element included, and no line break
# after a character listing whose count is not a multiple of 10 (the
# page shows the next prompt there).
set -euo pipefail
page=$1
program=$2

# The lines between the command and the end of the example, roff escapes
# undone, the trailing prompt taken off the last one.
command_line='$ \fBbmove\-demo 12\fP'
shown=$(start=$command_line awk '$0 == ENVIRON["start"] { inside = 1; next } /^\.EE$/ { inside = 0 } inside' "$page" |
  sed -e 's/\\&//g' -e 's/\\-/-/g')
[ -n "$shown" ] || { echo "no example of 'bmove-demo 12' in $page"; exit 1; }
[[ $shown == *'$' ]] || { echo "the example does not end with the next prompt"; exit 1; }
shown=${shown%'$'}

actual=$("$program" 12; echo .)
actual=${actual%.}
if [ "$shown" != "$actual" ]; then
  echo "the example in $page differs from the program's output:"
  diff <(printf '%s' "$shown" | cat -A) <(printf '%s' "$actual" | cat -A) || true
  exit 1
fi
echo "the example in $page is the program's output"
