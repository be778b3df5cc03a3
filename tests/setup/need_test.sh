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
for tool in cmake c++; do
  printf '#!/bin/sh\n' >"$bin/$tool"
done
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
  -- cmake c++
run "root: GoogleTest installed, saying so first" 0 "$installing_gtest" "$install_gtest" \
  FAKE_LISTS=yes -- cmake c++ gtest
run "root, no package lists yet: apt-get update first" 0 "$installing_gtest" "$update
$install_gtest" \
  -- cmake c++ gtest
run "password-less sudo: installed through sudo" 0 "$installing_gtest" "sudo
$install_gtest" \
  FAKE_UID=1000 FAKE_SUDO=yes FAKE_LISTS=yes -- gtest
run "no sudo: the one command that installs it all" 1 \
  "make: missing: libgtest-dev (GoogleTest, for the tests), qemu-user, valgrind — install them with: sudo apt-get install libgtest-dev qemu-user valgrind" "" \
  FAKE_UID=1000 -- cmake gtest qemu-aarch64 qemu-s390x valgrind
run "an install that brings nothing" 1 "$installing_gtest
make: still missing after apt-get: libgtest-dev (GoogleTest, for the tests)" "$install_gtest" \
  FAKE_INSTALL=broken FAKE_LISTS=yes -- gtest
run "a name the table lacks: a command, from the package of that name" 1 \
  "make: missing: lintian (to check the Debian packages), shellcheck — install them with: sudo apt-get install lintian shellcheck" "" \
  FAKE_UID=1000 -- cmake lintian shellcheck

# Names come from make's variables, which the environment can set: none of
# them reaches apt as an option (apt reads -c FILE as its configuration).
for name in -cevil-linux-gnu-g++ --option=x '?-c/tmp/evil' 'two words' ''; do
  run "refused as a name: '$name'" 1 "make: not a tool's name: '$name'" "" \
    FAKE_LISTS=yes -- cmake "$name"
done

rm "$bin/apt-get" "$bin/apt-cache"
run "off Debian: what is missing, and stop" 1 \
  "make: missing: libgtest-dev (GoogleTest, for the tests) (the names are Debian's packages): install them, then run make again" "" \
  -- cmake gtest

[ "$failures" = 0 ]
