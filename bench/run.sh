#!/usr/bin/env bash
# make bench: builds the preset bench (build-bench) and runs its benchmarks,
# a table as soon as each set of cases is measured. bmove beside memmove, set
# by set of bmove_bench's placements (the smallest first); the ranges apart
# again against memmove kept off rep movsb; the listing writer; the whole
# program beside an iostream version and two floors that do no formatting.
#
# BENCH=quick (the default, minutes): bmove and memmove alone, up to 1 MiB,
# 3 repetitions. BENCH=full (the study docs/performance.md reports, the
# better part of an hour): every contender (the reference, memcpy and the
# byte loop too), every size, 5 repetitions. BENCH_PIN is a command to run
# the benchmarks under ("taskset -c 7" on a machine shared with other work);
# BENCH_REPETITIONS and BENCH_MIN_TIME override the study's.
set -euo pipefail
cd "$(dirname "$0")/.."
build="build-bench"
results=$build/bench/results
read -ra pin <<<"${BENCH_PIN:-}"
case ${BENCH:-quick} in
  quick)
    echo "make bench: the quick study, 3 to 5 minutes on 2 cores: bmove beside memmove up to"
    echo "1 MiB, 3 repetitions. make bench BENCH=full: every contender and size, 5 repetitions,"
    echo "40 minutes or more (make help lists both)."
    contenders='(bmove|memmove)'
    # Every case but those of 16 MiB and more (sizes of 8 digits).
    cases='([^s]|s[^i]|size:[0-9]{1,7}/)'
    repetitions=3 min_time=0.01 rounds=3
    ;;
  full)
    echo "make bench BENCH=full: every contender and size, 5 repetitions, 40 minutes or more."
    contenders='[^/]+' cases='' repetitions=5 min_time=0.05 rounds=7
    ;;
  *)
    echo "make bench: BENCH is quick (the default) or full, not \"$BENCH\"" >&2
    exit 1
    ;;
esac
repetitions=${BENCH_REPETITIONS:-$repetitions}
min_time=${BENCH_MIN_TIME:-$min_time}

# bmove_bench first, so that the first table comes soon; the other programs
# once it runs.
echo "make: configuring $build (the preset bench) and building bmove_bench"
cmake --preset bench >/dev/null
cmake --build --preset bench --target bmove_bench
bench=$build/bench/bmove_bench
rm -rf -- "$results" "$build/bench/vector-loop".*
mkdir -p -- "$results"

# measure NAME OUT FILTER [ENV...]: runs the cases of bmove_bench that FILTER
# matches into OUT.json (the console's lines into OUT.txt), saying how many
# runs are measured at each tenth of them, and every 30 s between.
measure() {
  local name=$1 out=$2 filter=$3
  shift 3
  local cases total done=0 said=$SECONDS line
  cases=$(env "$@" "$bench" --benchmark_list_tests --benchmark_filter="$filter" | wc -l)
  total=$((cases * repetitions))
  echo "$name: $total runs ($cases cases, $repetitions repetitions each)"
  env "$@" "${pin[@]}" "$bench" --benchmark_filter="$filter" --benchmark_repetitions="$repetitions" \
    --benchmark_min_time="$min_time" --benchmark_enable_random_interleaving=true \
    --benchmark_out_format=json --benchmark_out="$out.json" 2>&1 | tee -- "$out.txt" |
  # One line per run; the aggregates (NAME_mean, NAME_median, ...) are none.
  while IFS= read -r line; do
    [[ $line =~ ^[^\ ]+/[^\ ]*\ +[0-9.]+\ ns && ! $line =~ ^[^\ ]+_(mean|median|stddev|cv)\  ]] || continue
    done=$((done + 1))
    if [ "$done" -lt "$total" ] && { [ $((done * 10 / total)) -gt $(((done - 1) * 10 / total)) ] ||
      [ $((SECONDS - said)) -ge 30 ]; }; then
      echo "  $name: $done of $total measured"
      said=$SECONDS
    fi
  done
}

# The placements, the smallest set first, so that the first table comes soon.
mapfile -t placements < <("$bench" --benchmark_list_tests --benchmark_filter="^$contenders/" |
  awk -F/ '{ print $2 }' | sort | uniq -c | sort -n -k1,1 -s | awk '{ print $2 }')
context=()
for placement in "${placements[@]}"; do
  [ -n "$("$bench" --benchmark_list_tests --benchmark_filter="^$contenders/$placement/$cases" | head -1)" ] || continue
  measure "$placement" "$results/$placement" "^$contenders/$placement/$cases"
  python3 bench/report.py ratios "${context[@]}" "$results/$placement.json"
  context=(--tables-only)
  echo
done

# Where the string move is fast, memmove takes it from a few KiB: the same
# sizes against glibc's vector loop, the yardstick of a processor without it.
sizes='4096|16384|65536|262144|1048576'
[ "${BENCH:-quick}" = quick ] || sizes+='|67108864'
measure vector-loop "$build/bench/vector-loop" "^(bmove|memmove)/apart/size:($sizes)/" \
  GLIBC_TUNABLES=glibc.cpu.x86_rep_movsb_threshold=0x10000000
python3 bench/report.py ratios "$build/bench/vector-loop.json"

echo
echo "make: building the listing writer's benchmark and the programs compared"
cmake --build --preset bench --target bench_programs
echo
echo "The listing writer (bench/listing_bench.cpp), the median of $repetitions repetitions:"
"${pin[@]}" "./$build/bench/listing_bench" --benchmark_repetitions="$repetitions" \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep -vE '_(mean|stddev|cv) '
echo
echo "The whole program (bench/compare_programs.py), $rounds rounds:"
"${pin[@]}" python3 bench/compare_programs.py --build "$build" --rounds "$rounds"
echo
echo "make bench: done; python3 bench/report.py ratios $results/*.json prints the tables again."
