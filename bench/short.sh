#!/usr/bin/env bash
# The short copies of bmove_bench (the placement short: every class of length
# up to the loop, at four offsets from a line) beside memmove, through a
# pointer and by name, and their report. Builds the preset bench
# (build-bench) first unless BENCH_BINARY names another bmove_bench.
# BENCH_PIN is a command to run them under ("taskset -c 7" on a machine shared
# with other work); BENCH_REPETITIONS (9) interleaved repetitions each;
# BENCH_OUT the folder of the JSON results (build-bench/bench).
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${BENCH_BINARY:-}
if [ -z "$binary" ]; then
  cmake --preset bench >/dev/null && cmake --build --preset bench --target bmove_bench >/dev/null
  binary=build-bench/bench/bmove_bench
fi
out=${BENCH_OUT:-build-bench/bench}
mkdir -p -- "$out"
read -ra pin <<<"${BENCH_PIN:-}"
for calls in pointer name; do
  "${pin[@]}" "$binary" --calls="$calls" --benchmark_filter='^(bmove|memmove)/short/' \
    --benchmark_repetitions="${BENCH_REPETITIONS:-9}" --benchmark_min_time=0.05 \
    --benchmark_enable_random_interleaving=true \
    --benchmark_out_format=json --benchmark_out="$out/short-$calls.json" >/dev/null
  python3 bench/report.py ratios "$out/short-$calls.json"
  echo
done
