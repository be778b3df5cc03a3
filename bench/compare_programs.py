#!/usr/bin/env python3
"""Runs bmove-demo side by side with the straightforward iostream version and
with two floor programs (same allocations, fills, copies and output size, no
formatting), one on ordinary pages and one with its arrays on transparent huge
pages, each writing into a pipe that is read and discarded. Prints the median
ratios of wall time over the rounds against their targets, and bmove-demo's
peak resident memory against its bound."""

import argparse
import os
import statistics
import subprocess
import sys
import time

READ_SIZE = 1 << 16
MIB = 1 << 20
THP_SETTING = "/sys/kernel/mm/transparent_hugepage/enabled"

# The most bmove-demo may take, as a share of each other program's wall time.
TARGETS = {
    "floor": 0.6,
    "huge-page floor": 1.15,
    "iostream": 0.4,
}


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


def thp_setting():
    """The kernel's transparent huge page mode, the one in brackets."""
    try:
        with open(THP_SETTING) as f:
            text = f.read()
    except OSError:
        return "unknown"
    start, end = text.find("["), text.find("]")
    return text[start + 1:end] if 0 <= start < end else text.strip()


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
        "huge-page floor": os.path.join(args.build, "bench", "demo_floor_huge_pages"),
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

    bound = 10 * args.count + 16 * MIB
    print(f"bmove-demo {args.count} into a pipe, {args.rounds} rounds, "
          f"{next(iter(sizes['floor']))} bytes each; transparent huge pages: {thp_setting()}")
    for name in names:
        print(f"  {name:<15} median {statistics.median(times[name]):.3f} s")
    for name, target in TARGETS.items():
        ratio = median_ratio(name)
        mark = "" if ratio <= target else "  MISSED"
        label = f"bmove-demo / {name}"
        print(f"  {label:<28} median ratio {ratio:.2f}  (target <= {target}){mark}")
    mark = "" if peak <= bound else "  MISSED"
    print(f"  bmove-demo peak resident memory {peak / MIB:.1f} MiB"
          f"  (bound 10 N + 16 MiB = {bound / MIB:.1f} MiB){mark}")


if __name__ == "__main__":
    main()
