#!/usr/bin/env python3
"""Runs bmove-demo side by side with the straightforward iostream version and
with the floor program (same allocations, fills, copies and output size, no
formatting), each writing into a pipe that is read and discarded. Prints the
median ratios of wall time over the rounds and bmove-demo's peak resident
memory."""

import argparse
import os
import statistics
import subprocess
import sys
import time

READ_SIZE = 1 << 16


def run(program, count):
    """Runs program with count, reads and discards its output. Returns wall
    seconds, bytes written and peak resident memory in bytes."""
    start = time.perf_counter()
    child = subprocess.Popen([program, str(count)], stdout=subprocess.PIPE)
    buffer = memoryview(bytearray(READ_SIZE))
    written = 0
    while True:
        got = child.stdout.raw.readinto(buffer)
        if not got:
            break
        written += got
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    child.stdout.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{program} {count} failed with status {status}")
    return seconds, written, usage.ru_maxrss * 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default="build")
    parser.add_argument("--count", type=int, default=10_000_000)
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()

    programs = {
        "bmove-demo": os.path.join(args.build, "bmove-demo"),
        "iostream": os.path.join(args.build, "bench", "demo_with_iostream"),
        "floor": os.path.join(args.build, "bench", "demo_floor"),
    }
    names = list(programs)
    times = {name: [] for name in names}
    sizes = {name: set() for name in names}
    peak = 0
    for round_number in range(args.rounds):
        # Rotate the order so that no program always runs first.
        order = names[round_number % len(names):] + names[:round_number % len(names)]
        for name in order:
            seconds, written, rss = run(programs[name], args.count)
            times[name].append(seconds)
            sizes[name].add(written)
            if name == "bmove-demo":
                peak = max(peak, rss)

    if len({frozenset(s) for s in sizes.values()}) != 1:
        sys.exit(f"the programs wrote different amounts: {sizes}")

    def median_ratio(other):
        return statistics.median(a / b for a, b in zip(times["bmove-demo"], times[other]))

    bound = 10 * args.count + 8 * 2**20
    print(f"bmove-demo {args.count} into a pipe, {args.rounds} rounds, "
          f"{next(iter(sizes['floor']))} bytes each")
    for name in names:
        print(f"  {name:<11} median {statistics.median(times[name]):.3f} s")
    print(f"  bmove-demo / floor    median ratio {median_ratio('floor'):.2f}  (target <= 1.3)")
    print(f"  bmove-demo / iostream median ratio {median_ratio('iostream'):.2f}  (target <= 0.4)")
    print(f"  bmove-demo peak resident memory {peak / 2**20:.1f} MiB"
          f"  (bound 10 N + 8 MiB = {bound / 2**20:.1f} MiB)")


if __name__ == "__main__":
    main()
