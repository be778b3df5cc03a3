#!/usr/bin/env bash
# `make dist` in the source checkout SOURCE_DIR, twice, into WORK: the same
# bytes both times, holding the files of the last commit and nothing else,
# less those .gitattributes keeps out (export-ignore): never the Debian
# packaging nor the CI script. With "check", the release is then unpacked,
# built and its unit tests run (`make check` there).
#
#   dist_test.sh SOURCE_DIR WORK VERSION [check]
set -euo pipefail
source_dir=$1
work=$2
version=$3
check=${4:-}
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
if grep -E '^(debian|\.ci)/' <<<"$in_tarball"; then
  echo "$tarball holds the packaging or CI files above"
  exit 1
fi

# The committed files, less each one in (or being) a path marked export-ignore.
git_source() { git -C "$source_dir" "$@"; }
kept_out=$(git_source ls-tree -r -t --name-only HEAD | git_source check-attr --cached --stdin export-ignore |
  sed -n 's/: export-ignore: set$//p')
committed=$(git_source ls-tree -r --name-only HEAD |
  awk -v kept_out="$kept_out" 'BEGIN { n = split(kept_out, paths, "\n") }
    { for (i = 1; i <= n; ++i) if ($0 == paths[i] || index($0, paths[i] "/") == 1) next; print }' | sort)
if [ "$in_tarball" != "$committed" ]; then
  echo "$tarball holds other files than the last commit:"
  diff <(echo "$committed") <(echo "$in_tarball") || true
  exit 1
fi
echo "$tarball: the same bytes twice, the files of the last commit less the packaging"

if [ "$check" = check ]; then
  tar -xzf "$work/first/$tarball" -C "$work"
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C "$work/bmove-$version" check
fi
