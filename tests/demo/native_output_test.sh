#!/usr/bin/env bash
# The program built for another system, run through its emulator, writes for
# each count the bytes the program built for this machine writes, byte for
# byte (Windows' text mode would add a carriage return to each line):
#
#   native_output_test.sh SOURCE_DIR WORK PROGRAM EMULATOR...
set -euo pipefail
source_dir=$1 work=$2 program=$3
shift 3
env -u CC -u CXX cmake -S "$source_dir" -B "$work" -G Ninja -DBMOVE_TESTS=OFF -DBMOVE_INSTALL=OFF >/dev/null
cmake --build "$work" --target bmove-demo >/dev/null
counts=(0 1 3 10 11 25 12345)
for count in "${counts[@]}"; do
  cmp <("$work/bmove-demo" "$count") <("$@" "$program" "$count") ||
    { echo "$program $count: not the bytes of $work/bmove-demo" >&2; exit 1; }
done
echo "$program wrote the bytes of $work/bmove-demo for ${counts[*]}"
