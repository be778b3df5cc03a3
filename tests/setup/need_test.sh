#!/usr/bin/env bash
# cmake/need.sh on a machine made up in a scratch folder: a PATH of stand-ins
# (apt-get and sudo record how they were called, id says who runs it) and an
# empty root, so GoogleTest is missing whatever this machine has.
#
#   need_test.sh SOURCE_DIR SCRATCH_DIR
set -euo pipefail
need=$1/cmake/need.sh
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/bin" "$scratch/root"
bin=$scratch/bin
calls=$scratch/calls

ln -s "$(command -v env)" "$bin/env"
for tool in cmake c++ make ninja nm; do
  printf '#!/bin/sh\n' >"$bin/$tool"
done
# dpkg has every package installed but FAKE_UNPACKED, which it has only
# unpacked.
printf '#!/bin/sh\n[ "$3" = "$FAKE_UNPACKED" ] && echo unpacked || echo installed\n' >"$bin/dpkg-query"
# The commands of the package build, in a folder of their own.
mkdir -p "$scratch/more"
for tool in git pkg-config dpkg-buildpackage lintian blhc autopkgtest; do
  printf '#!/bin/sh\n' >"$scratch/more/$tool"
done
chmod +x "$scratch/more"/*
# Who runs the script: FAKE_UID; sudo works without a password when
# FAKE_SUDO=yes; apt-get's lists know every package when FAKE_LISTS=yes, and
# an install puts GoogleTest's header in place unless FAKE_INSTALL=broken.
printf '#!/bin/sh\necho "${FAKE_UID:-0}"\n' >"$bin/id"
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
  $(command -v mkdir) -p "$scratch/root/usr/include/gtest" && : >"$scratch/root/usr/include/gtest/gtest.h"
fi
EOF
chmod +x "$bin"/*

failures=0
# run NAME EXPECTED_STATUS EXPECTED_OUTPUT EXPECTED_CALLS [VAR=VALUE...] -- REQUIREMENT...
# Runs need.sh in the made-up machine and compares its status, its output
# (stdout and stderr) and the calls to sudo and apt-get.
run() {
  local name=$1 expected_status=$2 expected_output=$3 expected_calls=$4
  shift 4
  local -a settings=()
  while [ "$1" != -- ]; do settings+=("$1"); shift; done
  shift
  rm -rf "$scratch/root" "$calls"
  mkdir -p "$scratch/root"
  : >"$calls"
  local output status=0
  output=$(env -i PATH="$bin" BMOVE_NEED_ROOT="$scratch/root" "${settings[@]}" \
    "$BASH" "$need" "$@" 2>&1) || status=$?
  local got_calls
  got_calls=$(cat "$calls")
  if [ "$status" != "$expected_status" ] || [ "$output" != "$expected_output" ] ||
    [ "$got_calls" != "$expected_calls" ]; then
    printf 'FAILED %s\n  status %s, expected %s\n  output:\n%s\n  expected:\n%s\n  calls:\n%s\n  expected:\n%s\n' \
      "$name" "$status" "$expected_status" "$output" "$expected_output" "$got_calls" "$expected_calls"
    failures=$((failures + 1))
  else
    echo "ok $name"
  fi
}

installing_gtest="make: installing libgtest-dev (GoogleTest, for the tests) with apt-get"
install_gtest="apt-get -q -y -o DPkg::Lock::Timeout=600 install --no-install-recommends -- libgtest-dev (DEBIAN_FRONTEND=noninteractive)"
update="apt-get -q -y -o DPkg::Lock::Timeout=600 update (DEBIAN_FRONTEND=noninteractive)"

run "all there: nothing said, nothing installed" 0 "" "" \
  -- build
run "root: GoogleTest installed, saying so first" 0 "$installing_gtest" "$install_gtest" \
  FAKE_LISTS=yes -- check
run "root, no package lists yet: apt-get update first" 0 "$installing_gtest" "$update
$install_gtest" \
  -- check
run "password-less sudo: installed through sudo" 0 "$installing_gtest" "sudo
$install_gtest" \
  FAKE_UID=1000 FAKE_SUDO=yes FAKE_LISTS=yes -- check
run "no sudo: the one command that installs it all, each package once" 1 \
  "make: missing: libgtest-dev (GoogleTest, for the tests), googletest (GoogleTest's sources, for cross tests), valgrind, g++-aarch64-linux-gnu, qemu-user (to run other processors' programs) — install them with: sudo apt-get install libgtest-dev googletest valgrind g++-aarch64-linux-gnu qemu-user" "" \
  FAKE_UID=1000 -- cross-aarch64 cpu-haswell memcheck
run "an install that brings nothing" 1 "$installing_gtest
make: still missing after apt-get: libgtest-dev (GoogleTest, for the tests)" "$install_gtest" \
  FAKE_INSTALL=broken FAKE_LISTS=yes -- check
# A package dpkg has unpacked but not configured is not there: the package
# build's dpkg-checkbuilddeps would refuse it.
run "debhelper unpacked, not configured: missing" 1 \
  "make: missing: libgtest-dev (GoogleTest, for the tests), debhelper (for the Debian packages) — install them with: sudo apt-get install libgtest-dev debhelper" "" \
  FAKE_UID=1000 FAKE_UNPACKED=debhelper PATH="$bin:$scratch/more" -- package
run "Debian's packaging tools, wanted where Debian's packages are" 1 \
  "make: missing: libgtest-dev (GoogleTest, for the tests), pkg-config (for the consumer tests), git (for the source release), dpkg-dev (for the Debian packages), devscripts (hardening-check, for the package test) — install them with: sudo apt-get install libgtest-dev pkg-config git dpkg-dev devscripts" "" \
  FAKE_UID=1000 -- release
# A name no row is for gets what every preset needs, and no name reaches
# apt-get.
run "a name like an option: only what every preset needs" 0 "" "" \
  FAKE_LISTS=yes -- -cevil '--option=x' ''

rm "$bin/apt-get" "$bin/apt-cache"
run "off Debian: what is missing, not Debian's packaging tools" 1 \
  "make: missing: libgtest-dev (GoogleTest, for the tests), pkg-config (for the consumer tests), git (for the source release) (the names are Debian's packages): install them, then run make again" "" \
  -- release

[ "$failures" = 0 ]
