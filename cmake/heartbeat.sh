#!/usr/bin/env bash
# Passes its input through, and each time it has been silent for 30 seconds
# says so in a line of its own, with how long the step has taken; with
# ctest's output, naming the tests started and not finished yet:
#
#   COMMAND | cmake/heartbeat.sh "WHAT IS RUNNING"
set -uo pipefail
what=$1
quiet=30
declare -A running=()
pending=
while :; do
  if IFS= read -r -t "$quiet" line; then
    line=$pending$line
    pending=
    printf '%s\n' "$line"
    # ctest's "Start 12: NAME" and "12/80 Test #12: NAME ....".
    if [[ $line =~ ^\ *Start\ +([0-9]+):\ (.*)$ ]]; then
      running[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
    elif [[ $line =~ Test\ +\#([0-9]+): ]]; then
      unset "running[${BASH_REMATCH[1]}]"
    fi
  elif [ $? -gt 128 ]; then
    # A line begun but not ended stays for the next read.
    pending+=$line
    tests=$(printf '%s\n' "${running[@]}" | sort | paste -sd, | sed 's/,/, /g')
    echo "make: still $what after $SECONDS s${tests:+; running: $tests}"
  else
    [ -z "$pending$line" ] || printf '%s' "$pending$line"
    break
  fi
done
