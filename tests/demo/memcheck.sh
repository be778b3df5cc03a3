#!/usr/bin/env bash
# Runs bmove-demo under valgrind's memcheck for a few counts and every failure
# path: any memory error or leak fails, and so does an unexpected exit status.
set -uo pipefail
program=${1:?usage: memcheck.sh PATH-TO-bmove-demo}
failed=0

check() {  # expected status, then the arguments; standard output may be redirected by the caller
  local expected=$1
  shift
  valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
           --errors-for-leak-kinds=all "$program" "$@" >"${out:-/dev/null}" 2>/tmp/memcheck.$$
  local status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "FAIL: bmove-demo $* > ${out:-/dev/null}: status $status, expected $expected"
    cat /tmp/memcheck.$$
    failed=1
  else
    echo "ok:   bmove-demo $* > ${out:-/dev/null} (status $status)"
  fi
  rm -f /tmp/memcheck.$$
}

# 600000: integer arrays of 2 MiB and more, allocated for huge pages.
for count in 0 1 11 1000 600000; do check 0 "$count"; done
check 1                     # usage
check 1 3 4                 # usage
check 1 -5                  # refused count
check 1 1073741824          # refused count
out=/dev/full check 1 25    # write error
exit $failed
