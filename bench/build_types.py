#!/usr/bin/env python3
"""Builds bmove_bench against the library in each build type and in a parent
project that sets none, runs them in turn for a few rounds, and prints bmove /
memmove at each size for each build beside Release's: each build must reach
0.9 x Release's ratio."""

import argparse
import os
import statistics
import subprocess
import sys

import report

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD_TYPES = ["Release", "Debug", "MinSizeRel", "RelWithDebInfo"]
NO_BUILD_TYPE = "subproject, no build type"
SIZES = [4096, 1 << 20]
LEAST_SHARE_OF_RELEASE = 0.9


def configure_and_build(name, directory, jobs):
    if name == NO_BUILD_TYPE:
        args = ["-S", os.path.join(SOURCE, "bench", "subproject")]
    else:
        args = ["-S", SOURCE, f"-DCMAKE_BUILD_TYPE={name}", "-DBMOVE_BENCH=ON"]
    subprocess.run(["cmake", *args, "-B", directory, "-DBMOVE_TESTS=OFF"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", directory, "-j", str(jobs), "--target", "bmove_bench"],
                   check=True, stdout=subprocess.DEVNULL)
    for root, _, files in os.walk(directory):
        if "bmove_bench" in files:
            return os.path.join(root, "bmove_bench")
    sys.exit(f"build_types.py: no bmove_bench in {directory}")


def ratios(program, out, repetitions, pin):
    """bmove / memmove at each size: the median over pairings of the median
    over repetitions."""
    sizes = "|".join(str(size) for size in SIZES)
    subprocess.run([*pin, program, f"--benchmark_filter=^(bmove|memmove)/apart/size:({sizes})/",
                    f"--benchmark_repetitions={repetitions}", "--benchmark_min_time=0.05",
                    "--benchmark_enable_random_interleaving=true", "--benchmark_out_format=json",
                    f"--benchmark_out={out}"], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    results, _ = report.load([out])
    table = report.rows(results, "apart")
    return {size: statistics.median(table[(("size", size),)]) for size in SIZES}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build-dir", default="build-types")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--pin", default="", help="command to run each benchmark under, "
                        "e.g. 'taskset -c 7'")
    args = parser.parse_args()

    builds = BUILD_TYPES + [NO_BUILD_TYPE]
    programs = {}
    for name in builds:
        directory = os.path.join(args.build_dir, name.split(",")[0])
        programs[name] = configure_and_build(name, directory, args.jobs)
    # Round after round, each build in turn, so that drift in the machine's
    # speed falls on all of them alike.
    measured = {name: {size: [] for size in SIZES} for name in builds}
    for round_index in range(args.rounds):
        for name in builds:
            out = os.path.join(args.build_dir, f"{name.split(',')[0]}-{round_index}.json")
            for size, ratio in ratios(programs[name], out, args.repetitions, args.pin.split()).items():
                measured[name][size].append(ratio)

    print(f"bmove / memmove, median over the 16 pairings, median of {args.rounds} rounds; "
          f"share of Release's ratio in brackets (needs >= {LEAST_SHARE_OF_RELEASE})")
    print(f"{'build':<28}" + "".join(f"{size:>18}" for size in SIZES))
    failed = False
    release = {size: statistics.median(measured["Release"][size]) for size in SIZES}
    for name in builds:
        cells = []
        for size in SIZES:
            ratio = statistics.median(measured[name][size])
            share = ratio / release[size]
            failed |= share < LEAST_SHARE_OF_RELEASE
            cells.append(f"{ratio:.2f} ({share:.2f})")
        print(f"{name:<28}" + "".join(f"{cell:>18}" for cell in cells))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
