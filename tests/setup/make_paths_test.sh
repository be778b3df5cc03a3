#!/usr/bin/env bash
# make in a clone of this checkout at a path with a space, given paths with
# spaces and variables a hostile environment might set: each case must exit
# as expected, say what it should, and leave the files it names as they
# should be.
#
#   make_paths_test.sh SOURCE_DIR SCRATCH_DIR
set -euo pipefail
source_dir=$1
scratch=$2
skipped=77

command -v git >/dev/null || { echo "skipped: needs git (apt-get install git)"; exit $skipped; }
if [ "$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null)" != "$source_dir" ]; then
  echo "skipped: $source_dir is not a git checkout (an unpacked release, say)"
  exit $skipped
fi

rm -rf "$scratch"
checkout="$scratch/a b/bmove"
mkdir -p "$scratch/a b" "$scratch/bin"
git clone -q "$source_dir" "$checkout"
# The tools as they are in this checkout, committed in the clone: make dist
# takes the last commit.
for file in Makefile CMakePresets.json cmake/need.sh cmake/requirements.txt debian/package.sh; do
  cp "$source_dir/$file" "$checkout/$file"
done
git -C "$checkout" add -A
git -C "$checkout" -c user.name=test -c user.email=test@invalid commit -q -m "the tools under test" --allow-empty
version=$(sed -n 's/^#define BMOVE_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
  "$checkout/include/bmove.h" | paste -s -d .)

# Stand-ins on PATH: apt-get and apt-cache record any call.
cat >"$scratch/bin/apt-get" <<EOF
#!/bin/sh
echo "apt-get \$*" >>"$scratch/apt-calls"
EOF
cp "$scratch/bin/apt-get" "$scratch/bin/apt-cache"
chmod +x "$scratch/bin"/*

failures=0
# check NAME EXPECTED_STATUS EXPECTED_TEXT CONDITION [VAR=VALUE...] -- MAKE ARGUMENTS...
# Runs make in the clone with the stand-ins first on PATH and the settings
# in its environment; passes when it exits with EXPECTED_STATUS, its output
# holds EXPECTED_TEXT and the shell CONDITION holds afterwards.
check() {
  local name=$1 expected_status=$2 expected_text=$3 condition=$4 status=0
  shift 4
  local -a settings=()
  while [ "$1" != -- ]; do settings+=("$1"); shift; done
  shift
  local log=$scratch/log
  rm -f "$scratch/apt-calls"
  (cd "$checkout" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL PATH="$scratch/bin:$PATH" JOBS=2 "${settings[@]}" \
    make "$@") >"$log" 2>&1 || status=$?
  if [ "$status" != "$expected_status" ] || ! grep -qF -- "$expected_text" "$log" || ! eval "$condition"; then
    echo "FAILED $name: status $status (expected $expected_status), expected the text"
    echo "  $expected_text"
    echo "  and: $condition"
    sed 's/^/  | /' "$log" | tail -20
    failures=$((failures + 1))
  else
    echo "ok $name"
  fi
}

check "a goal that is no target fails" 2 "no target tests: make help lists them" true \
  -- tests
check "test- and the name of no preset: refused" 2 "no preset -cevil (make help lists them)" \
  '[ ! -e "$scratch/apt-calls" ]' -- test--cevil

# make clean takes the build folders by name, never one a variable names.
mkdir -p "$scratch/victim"
for variable in BUILD_DIR PACKAGE_DIR DIST_DIR; do
  mkdir -p "$checkout/build-dist"
  check "$variable from the environment: not removed by make clean" 0 "" \
    '[ -d "$scratch/victim" ] && [ ! -e "$checkout/build-dist" ]' "$variable=$scratch/victim" -- clean
done

# make dist names the tarball, and its folder, from the committed header.
sed -i 's/^#define BMOVE_VERSION_MAJOR .*/#define BMOVE_VERSION_MAJOR 99/' "$checkout/include/bmove.h"
committed_header() {
  tar -xzOf "$checkout/build-dist/bmove-$version.tar.gz" "bmove-$version/include/bmove.h"
}
check "dist with an uncommitted version bump: the committed version" 0 "uncommitted changes are left out" \
  '[ "$(ls "$checkout/build-dist")" = "bmove-$version.tar.gz" ] &&
   [ "$(committed_header)" = "$(git -C "$checkout" show HEAD:include/bmove.h)" ]' -- dist
git -C "$checkout" checkout -q -- include/bmove.h

# An install to a prefix and a stage with spaces lands there, and goes again.
prefix="$scratch/with space/pfx"
stage="$scratch/st age"
check "install: PREFIX and DESTDIR with spaces" 0 "" \
  '[ -x "$stage$prefix/bin/bmove-demo" ] && [ ! -e "$scratch/with" ] && [ ! -e "$prefix" ]' \
  -- install PREFIX="$prefix" DESTDIR="$stage"
check "uninstall: the same PREFIX and DESTDIR" 0 "" \
  '[ ! -e "$stage$prefix/bin/bmove-demo" ]' -- uninstall PREFIX="$prefix" DESTDIR="$stage"
check "install: a relative DESTDIR with a space, from the environment" 0 "" \
  '[ -x "$checkout/st age 2$prefix/bin/bmove-demo" ]' DESTDIR="st age 2" PREFIX="$prefix" -- install
# What make's command line gives reaches the install as it was written: make
# expands no $ in it (a PREFIX with one is refused, named as written).
check "install: a DESTDIR with a \$ in it, as written" 0 "" \
  '[ -x "$scratch/st\$HOME$prefix/bin/bmove-demo" ]' -- install PREFIX="$prefix" DESTDIR="$scratch/st\$HOME"
check "install: a PREFIX with a \$ in it, refused as written" 2 \
  "bmove: not installing: PREFIX \"$scratch/dol\$HOME\" holds a '\$'" '[ ! -e "$scratch/dol\$HOME" ]' \
  -- install PREFIX="$scratch/dol\$HOME"
check "install: an empty PREFIX, refused in one line" 2 'bmove: not installing: PREFIX "" is empty' \
  '! grep -q Usage "$log"' -- install PREFIX=

[ "$failures" = 0 ]
