#!/usr/bin/env bash
# debian/package.sh in a clone of this checkout under a path with a space
# and a '$', with dpkg-buildpackage stood in for: the packages and the
# build's log land in PACKAGE_DIR beside a user's file there, which stays,
# whether the build succeeds or fails.
#
#   package_script_test.sh SOURCE_DIR SCRATCH_DIR
set -euo pipefail
source_dir=$1
scratch=$2
skipped=77

for tool in git dpkg-parsechangelog dh; do
  command -v "$tool" >/dev/null || { echo "skipped: needs $tool (git, dpkg-dev, debhelper)"; exit $skipped; }
done
if [ "$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null)" != "$source_dir" ]; then
  echo "skipped: $source_dir is not a git checkout (an unpacked release, say)"
  exit $skipped
fi

rm -rf "$scratch"
checkout="$scratch/a \$x b/bmove"
mkdir -p "$scratch/bin" "$scratch/tmp"
git clone -q "$source_dir" "$checkout"
# The script and the Makefile as they are in this checkout, committed in
# the clone: the packages are built from the last commit.
cp "$source_dir/debian/package.sh" "$checkout/debian/"
cp "$source_dir/Makefile" "$checkout/"
git -C "$checkout" -c user.name=test -c user.email=test@invalid commit -q -a -m "the script under test" \
  --allow-empty
cat >"$scratch/bin/dpkg-buildpackage" <<'STUB'
#!/bin/sh
echo "g++ -c a-compiler-line.cpp"
[ "${FAKE_BUILD:-}" = fails ] && { echo "the build broke here"; exit 2; }
for file in libbmove1_1_amd64.deb bmove_1.dsc bmove_1_amd64.changes; do : >"../$file"; done
STUB
chmod +x "$scratch/bin/dpkg-buildpackage"

failures=0
# check NAME STATUS TEXT CONDITION [VAR=VALUE...]: the script, run in the
# clone with the settings, exits with STATUS, says TEXT, and CONDITION holds.
check() {
  local name=$1 expected_status=$2 text=$3 condition=$4 status=0
  shift 4
  (cd "$checkout" && env -u MAKEFLAGS PATH="$scratch/bin:$PATH" DEB_BUILD_OPTIONS=nocheck \
    TMPDIR="$scratch/tmp" "$@" bash debian/package.sh) >"$scratch/log" 2>&1 || status=$?
  # Nor is a folder of the build left behind.
  if [ "$status" = "$expected_status" ] && grep -qF -- "$text" "$scratch/log" && eval "$condition" &&
    [ -z "$(ls -A "$scratch/tmp")" ]; then
    echo "ok $name"
  else
    echo "FAILED $name: status $status (expected $expected_status), text: $text, and: $condition"
    sed 's/^/  | /' "$scratch/log" | tail -20
    failures=$((failures + 1))
  fi
}

version=$(git -C "$checkout" show HEAD:debian/changelog | dpkg-parsechangelog -l- -S Version)
log_name=bmove_${version%-*}_build.log
packages="$scratch/pack \$x ages"
mkdir -p "$packages"
echo "the user's" >"$packages/kept"
check "the default folder, in the checkout" 0 "build-package/bmove_1.dsc" \
  '[ -f "$checkout/build-package/bmove_1_amd64.changes" ] && grep -q a-compiler-line "$checkout/build-package/$log_name"'
check "PACKAGE_DIR with a user's file" 0 "bmove_1_amd64.changes" \
  '[ -f "$packages/kept" ] && [ -f "$packages/libbmove1_1_amd64.deb" ] && [ -f "$packages/$log_name" ]' \
  PACKAGE_DIR="$packages"
check "a failed build: the log's end printed" 1 "the build broke here" \
  '[ -f "$packages/kept" ] && grep -q "the build broke" "$packages/$log_name"' \
  PACKAGE_DIR="$packages" FAKE_BUILD=fails
[ "$failures" = 0 ]
