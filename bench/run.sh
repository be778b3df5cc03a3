#!/usr/bin/env bash
# The benchmarks of the preset bench (build-bench), as `make bench` runs
# them: bmove beside its reference (the moves in their defining order),
# memmove, memcpy and a byte loop; bmove beside memmove with the ranges at the
# same page offset, overlapping, and for random lengths; then the whole
# program beside an iostream version and two floors that do no formatting, on
# small and on huge pages. BENCH_PIN is a command to run them under (e.g.
# "taskset -c 7" on a machine shared with other work); BENCH_REPETITIONS,
# BENCH_MIN_TIME, BENCH_JSON and BENCH_VECTOR_JSON as below.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-bench
json=${BENCH_JSON:-$build/bench/results.json}
vector_json=${BENCH_VECTOR_JSON:-$build/bench/results-vector.json}
repetitions=${BENCH_REPETITIONS:-5}
read -ra pin <<<"${BENCH_PIN:-}"
flags=(--benchmark_repetitions="$repetitions" --benchmark_min_time="${BENCH_MIN_TIME:-0.05}"
  --benchmark_enable_random_interleaving=true --benchmark_out_format=json)

echo "bmove beside memmove, memcpy and a byte loop (each result in $build/bench/console.txt)"
echo "Google Benchmark's note 'Library was built as DEBUG' speaks of Debian's build of Google"
echo "Benchmark itself (without NDEBUG): it times bmove as built here, Release."
# A line at every twentieth of the runs: the whole takes minutes.
runs=$("./$build/bench/bmove_bench" --benchmark_list_tests | wc -l)
"${pin[@]}" "./$build/bench/bmove_bench" "${flags[@]}" --benchmark_out="$json" |
  awk -v total=$((runs * repetitions)) -v console="$build/bench/console.txt" 'BEGIN { step = int(total / 20) + 1 }
    { print > console }
    / ns / && ++done % step == 0 { printf "  %d of %d measured\n", done, total; fflush() }'
python3 bench/report.py ratios "$json"
echo "The same against memmove kept off rep movsb (glibc's vector loop at every size):"
GLIBC_TUNABLES=glibc.cpu.x86_rep_movsb_threshold=0x10000000 "${pin[@]}" "./$build/bench/bmove_bench" "${flags[@]}" \
  --benchmark_filter='^(bmove|memmove)/apart/size:(4096|16384|65536|262144|1048576|67108864)/' \
  --benchmark_out="$vector_json" >/dev/null
python3 bench/report.py ratios "$vector_json"
"./$build/bench/listing_bench" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true
python3 bench/compare_programs.py --build "$build"
