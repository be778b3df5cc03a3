#!/usr/bin/env python3
"""The first call of bmove beside memmove's, each in fresh processes.

Runs PROGRAM (bench/first_call.cpp) RUNS times for each function, the two
alternating, under the command in BENCH_PIN (e.g. "taskset -c 7"), and
prints the quartiles of the TSC ticks of each first call and the ratio of
the medians.

  first_call.py PROGRAM [RUNS]
"""

import os
import shlex
import statistics
import subprocess
import sys


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: first_call.py PROGRAM [RUNS]")
    program = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) == 3 else 300
    pin = shlex.split(os.environ.get("BENCH_PIN", ""))
    ticks = {"bmove": [], "memmove": []}
    for _ in range(runs):
        for function, found in ticks.items():
            out = subprocess.run(pin + [program, function], check=True, capture_output=True, text=True)
            found.append(int(out.stdout))
    for function, found in ticks.items():
        q1, median, q3 = statistics.quantiles(found, n=4)
        print(f"{function:8} first call: median {median:8.0f} ticks (quartiles {q1:.0f} to {q3:.0f}, {runs} processes)")
    ratio = statistics.median(ticks["bmove"]) / statistics.median(ticks["memmove"])
    print(f"bmove / memmove: {ratio:.2f}")


if __name__ == "__main__":
    main()
