#!/usr/bin/env bash
# `make dist` in the source checkout SOURCE_DIR, twice, into WORK: the same
# bytes both times, holding the files of the last commit and nothing else,
# less those .gitattributes keeps out (export-ignore): never the Debian
# packaging nor the CI script. With "check", the release is then unpacked,
# built and its unit tests run (`make check` there). With "failures", the
# table below: make dist where it cannot write, on a full disk, with git
# archive failing, and make dist and make package in the release unpacked,
# outside a git checkout; each fails in one line that names why, prints no
# path and leaves no file but a whole tarball that was there before.
#
#   dist_test.sh SOURCE_DIR WORK VERSION [check|failures]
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

# run_make DIR ARGUMENTS...: make in DIR, its status in $status, its output
# in $work/out and $work/err.
run_make() {
  status=0
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make --no-print-directory -C "$@" >"$work/out" 2>"$work/err" ||
    status=$?
}
# It failed, printed nothing, and said LINE alone (beside make's closing
# line and its note on uncommitted changes).
fails_in_one_line() {
  [ "$status" != 0 ] || fail "it did not fail"
  [ ! -s "$work/out" ] || fail "it printed $(cat "$work/out")"
  [ "$(grep -v -e '^make: \*\*\* ' -e '^make: uncommitted changes' "$work/err")" = "$1" ] ||
    fail "it did not say \"$1\" alone: $(cat "$work/err")"
}
problem=""
fail() { problem+="  $*"$'\n'; }

# A file where DIST_DIR's parent folder would be.
unwritable() {
  echo "the user's" >"$work/file"
  run_make "$source_dir" dist DIST_DIR="$work/file/x"
  fails_in_one_line "make dist: cannot write $work/file/x/$tarball: Not a directory"
}

# A disk that fills up after 100 KiB, over an older tarball: that stays,
# and no part of the new one is left.
full_disk() {
  mkdir "$work/full"
  echo "an older tarball" >"$work/full/$tarball"
  status=0
  (ulimit -f 100; trap '' XFSZ; run_make "$source_dir" dist DIST_DIR="$work/full"; exit "$status") || status=$?
  fails_in_one_line "make dist: cannot write $work/full/$tarball: File too large"
  [ "$(ls -A "$work/full")" = "$tarball" ] && [ "$(cat "$work/full/$tarball")" = "an older tarball" ] ||
    fail "the folder holds other than the older tarball: $(ls -A "$work/full")"
}

# git archive failing, a stand-in git first on PATH: the gzip of nothing it
# leaves is no tarball.
archive_fails() {
  mkdir "$work/bin" "$work/archive"
  printf '#!/bin/sh\n[ "$1" != archive ] || { echo "fatal: the archive failed" >&2; exit 128; }\nexec %q "$@"\n' \
    "$(command -v git)" >"$work/bin/git"
  chmod +x "$work/bin/git"
  status=0
  (PATH=$work/bin:$PATH; run_make "$source_dir" dist DIST_DIR="$work/archive"; exit "$status") || status=$?
  fails_in_one_line "make dist: cannot write $work/archive/$tarball: the archive failed"
  [ -z "$(ls -A "$work/archive")" ] || fail "it left $(ls -A "$work/archive")"
}

# The release unpacked: make dist and make package there write nothing.
outside_checkout() {
  local release=$work/release/bmove-$version
  mkdir "$work/release"
  tar -xzf "$work/first/$tarball" -C "$work/release"
  run_make "$release" dist DIST_DIR="$work/release-dist"
  fails_in_one_line "make dist: not a git checkout (an unpacked release?): the release is made from one"
  run_make "$release" package PACKAGE_DIR="$work/release-packages"
  fails_in_one_line "make package: not a git checkout (an unpacked release?): the packages are built from one"
  [ ! -e "$work/release-dist" ] && [ ! -e "$work/release-packages" ] || fail "it wrote files"
}

if [ "$check" = failures ]; then
  failures=0
  for row in unwritable full-disk archive-fails outside-checkout; do
    problem=""
    "${row//-/_}"
    if [ -n "$problem" ]; then
      echo "FAILED $row"
      printf '%s' "$problem"
      failures=$((failures + 1))
    else
      echo "ok $row"
    fi
  done
  exit "$((failures != 0))"
fi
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
