#!/usr/bin/env bash
# cmake/need.sh on a machine made up in a scratch folder: a PATH of stand-ins
# (dpkg-query answers from a list of installed packages, apt-get and sudo
# record how they were called, id says who runs it).
#
#   need_test.sh SOURCE_DIR SCRATCH_DIR
set -euo pipefail
need=$1/cmake/need.sh
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/bin"
bin=$scratch/bin
calls=$scratch/calls
installed=$scratch/installed

ln -s "$(command -v env)" "$bin/env"
# Who runs the script: FAKE_UID; sudo works without a password when
# FAKE_SUDO=yes; dpkg has installed the packages listed in $installed and
# only unpacked FAKE_UNPACKED; apt-get's lists know every package when
# FAKE_LISTS=yes, and an install adds its packages to the list unless
# FAKE_INSTALL=broken.
printf '#!/bin/sh\necho "${FAKE_UID:-0}"\n' >"$bin/id"
cat >"$bin/dpkg-query" <<EOF
#!/bin/sh
[ "\$3" = "\${FAKE_UNPACKED:-}" ] && { echo unpacked; exit 0; }
while read -r package; do [ "\$package" = "\$3" ] && { echo installed; exit 0; }; done <"$installed"
exit 1
EOF
cat >"$bin/sudo" <<EOF
#!$BASH
[ "\$*" = "-n true" ] && { [ "\${FAKE_SUDO:-}" = yes ]; exit; }
echo "sudo" >>"$calls"
exec "\$@"
EOF
cat >"$bin/apt-cache" <<'EOF'
#!/bin/sh
[ "${FAKE_LISTS:-}" = yes ] && printf '%s:\n  Installed: (none)\n  Candidate: 1.0\n' "$2"
exit 0
EOF
cat >"$bin/apt-get" <<EOF
#!$BASH
echo "apt-get \$* (DEBIAN_FRONTEND=\$DEBIAN_FRONTEND)" >>"$calls"
if [ "\$5" = install ] && [ "\${FAKE_INSTALL:-}" != broken ]; then
  shift 7
  printf '%s\n' "\$@" >>"$installed"
fi
EOF
chmod +x "$bin"/*

failures=0
# run NAME EXPECTED_STATUS EXPECTED_OUTPUT EXPECTED_CALLS INSTALLED [VAR=VALUE...] -- NAME...
# Runs need.sh in the made-up machine, with the packages INSTALLED, and
# compares its status, its output (stdout and stderr) and the calls to sudo
# and apt-get.
run() {
  local name=$1 expected_status=$2 expected_output=$3 expected_calls=$4
  # shellcheck disable=SC2086 # the packages are words
  printf '%s\n' $5 >"$installed"
  shift 5
  local -a settings=()
  while [ "$1" != -- ]; do settings+=("$1"); shift; done
  shift
  : >"$calls"
  local output status=0
  output=$(env -i PATH="$bin" "${settings[@]}" "$BASH" "$need" "$@" 2>&1) || status=$?
  local got_calls
  got_calls=$(<"$calls")
  if [ "$status" != "$expected_status" ] || [ "$output" != "$expected_output" ] ||
    [ "$got_calls" != "$expected_calls" ]; then
    printf 'FAILED %s\n  status %s, expected %s\n  output:\n%s\n  expected:\n%s\n  calls:\n%s\n  expected:\n%s\n' \
      "$name" "$status" "$expected_status" "$output" "$expected_output" "$got_calls" "$expected_calls"
    failures=$((failures + 1))
  else
    echo "ok $name"
  fi
}

base="cmake make ninja-build g++ binutils"
installing_gtest="make: installing libgtest-dev (GoogleTest, for the tests) with apt-get"
install_gtest="apt-get -q -y -o DPkg::Lock::Timeout=600 install --no-install-recommends -- libgtest-dev (DEBIAN_FRONTEND=noninteractive)"
update="apt-get -q -y -o DPkg::Lock::Timeout=600 update (DEBIAN_FRONTEND=noninteractive)"

run "all there: nothing said, nothing installed" 0 "" "" "$base" \
  -- build
run "root: GoogleTest installed, saying so first" 0 "$installing_gtest" "$install_gtest" "$base" \
  FAKE_LISTS=yes -- check
run "root, no package lists yet: apt-get update first" 0 "$installing_gtest" "$update
$install_gtest" "$base" \
  -- check
run "password-less sudo: installed through sudo" 0 "$installing_gtest" "sudo
$install_gtest" "$base" \
  FAKE_UID=1000 FAKE_SUDO=yes FAKE_LISTS=yes -- check
run "no sudo: the one command that installs it all, each package once" 1 \
  "make: missing: libgtest-dev (GoogleTest, for the tests), googletest (GoogleTest's sources, for cross tests), g++-aarch64-linux-gnu, qemu-user (to run other processors' programs) — install them with: sudo apt-get install libgtest-dev googletest g++-aarch64-linux-gnu qemu-user" "" "$base" \
  FAKE_UID=1000 -- cross-aarch64 cpu-haswell
run "an install that brings nothing" 1 "$installing_gtest
make: still missing after apt-get: libgtest-dev (GoogleTest, for the tests)" "$install_gtest" "$base" \
  FAKE_INSTALL=broken FAKE_LISTS=yes -- check
# A package dpkg has unpacked but not configured is not there: the package
# build's dpkg-checkbuilddeps would refuse it.
run "debhelper unpacked, not configured: missing" 1 \
  "make: missing: debhelper (for the Debian packages) — install them with: sudo apt-get install debhelper" "" \
  "$base libgtest-dev git dpkg-dev build-essential lintian blhc autopkgtest" \
  FAKE_UID=1000 FAKE_UNPACKED=debhelper -- package
# A name no row is for gets what every preset needs, and no name reaches
# apt-get.
run "names like options: only what every preset needs" 0 "" "" "$base" \
  FAKE_LISTS=yes -- -cevil '--option=x' ''

rm "$bin/dpkg-query"
run "off Debian: nothing done, the configure names what it misses" 0 "" "" "" \
  -- release

[ "$failures" = 0 ]
