#!/usr/bin/env bash
# Configures this project with GoogleTest out of reach, natively (CMake told
# not to look for it) and as a cross build (its sources in an empty folder),
# with the tests asked for and left to auto: each says what to install, and
# only where the tests were asked for does configuring fail.
#
#   configure_without_googletest_test.sh SOURCE_DIR SCRATCH_DIR
set -euo pipefail
source_dir=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/empty"

native=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
# A cross build for this machine's own system: CMake counts a build as cross
# once CMAKE_SYSTEM_NAME is given.
cross=(-DCMAKE_SYSTEM_NAME=Linux -DBMOVE_GTEST_SOURCE="$scratch/empty")

failures=0
# check NAME TESTS EXPECTED_STATUS EXPECTED_LINE OPTION...
check() {
  local name=$1 tests=$2 expected_status=$3 expected_line=$4 status=0
  shift 4
  local dir=$scratch/$name
  env -u CXX -u CC cmake -S "$source_dir" -B "$dir" -DBMOVE_TESTS="$tests" -DBMOVE_PROGRAMS=OFF "$@" \
    >"$dir.log" 2>&1 || status=$?
  # CMake wraps its errors: the line is looked for with the log's lines joined.
  if [ "$status" != "$expected_status" ] || ! tr -s ' \n' '  ' <"$dir.log" | grep -qF -- "$expected_line"; then
    echo "FAILED $name: status $status (expected $expected_status), expected the line"
    echo "  $expected_line"
    cat "$dir.log"
    failures=$((failures + 1))
  else
    echo "ok $name"
  fi
}

check native-asked ON 1 "GoogleTest was not found: install it with 'apt-get install libgtest-dev'" "${native[@]}"
check native-auto auto 0 "Tests are off: GoogleTest was not found (apt-get install libgtest-dev)" "${native[@]}"
check cross-asked ON 1 "GoogleTest's sources were not found: install them with 'apt-get install googletest'" \
  "${cross[@]}"
check cross-auto auto 0 "Tests are off: GoogleTest's sources were not found (apt-get install googletest)" \
  "${cross[@]}"

[ "$failures" = 0 ]
