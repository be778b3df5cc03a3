#!/usr/bin/env bash
# `make dist` in the source checkout SOURCE_DIR, twice, into WORK: the same
# bytes both times, holding the files of the last commit and nothing else.
set -euo pipefail
source_dir=$1
work=$2
version=$3
skipped=77

command -v git >/dev/null || { echo "skipped: needs git (apt-get install git)"; exit $skipped; }
if [ "$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null)" != "$source_dir" ]; then
  echo "skipped: $source_dir is not a git checkout (an unpacked release, say)"
  exit $skipped
fi

rm -rf "$work"
for run in first second; do
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C "$source_dir" dist DIST_DIR="$work/$run" \
    >/dev/null 2>&1
done
tarball=bmove-$version.tar.gz
cmp "$work/first/$tarball" "$work/second/$tarball"

in_tarball=$(tar -tzf "$work/first/$tarball" | grep -v '/$' | sed "s|^bmove-$version/||" | sort)
committed=$(git -C "$source_dir" ls-tree -r --name-only HEAD | sort)
if [ "$in_tarball" != "$committed" ]; then
  echo "$tarball holds other files than the last commit:"
  diff <(echo "$committed") <(echo "$in_tarball") || true
  exit 1
fi
echo "$tarball: the same bytes twice, the files of the last commit"
