#!/usr/bin/env python3
"""Reads bmove_bench's JSON output. `ratios` prints bmove's throughput over
memmove's for every size, as the median over repetitions of the ratio within
each repetition, and checks the targets; `plot` draws throughput against size
with gnuplot."""

import argparse
import collections
import json
import os
import statistics
import subprocess
import sys
import tempfile

KIB = 1024
MIB = 1024 * KIB


def load(path):
    """Returns {(contender, size, dst, src): {repetition: bytes per second}}."""
    with open(path) as f:
        data = json.load(f)
    runs = collections.defaultdict(dict)
    for entry in data["benchmarks"]:
        if entry.get("run_type") != "iteration":
            continue
        name, *args = entry["run_name"].split("/")
        values = dict(arg.split(":") for arg in args)
        key = (name, int(values["size"]), int(values["dst"]), int(values["src"]))
        runs[key][entry.get("repetition_index", 0)] = entry["bytes_per_second"]
    return runs, data.get("context", {})


def median_ratio(runs, size, dst, src, other):
    mine = runs[("bmove", size, dst, src)]
    theirs = runs[(other, size, dst, src)]
    return statistics.median(mine[k] / theirs[k] for k in mine if k in theirs)


def target_for(size):
    """The smallest acceptable median ratio bmove / memmove at size, if any."""
    if size >= 64 * MIB:
        return 1.0
    if size >= 4 * KIB:
        return 0.8
    if size == 1000:
        return 0.6
    return None


def ratios(args):
    runs, context = load(args.json)
    sizes = sorted({key[1] for key in runs if key[1] > 0})
    pairings = sorted({(key[2], key[3]) for key in runs})
    print(f"bmove / memmove, median over repetitions; {context.get('host_name', '')} "
          f"{context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz")
    print(f"{'size':>10} {'worst pairing':>14} {'median':>7} {'best':>6} {'vs byte loop':>13} target")
    failures = []
    for size in sizes:
        values = {p: median_ratio(runs, size, *p, "memmove") for p in pairings}
        worst = min(values, key=values.get)
        has_loop = all(("byte_loop", size, *p) in runs for p in pairings)
        loop = (statistics.median(median_ratio(runs, size, *p, "byte_loop") for p in pairings)
                if has_loop else None)
        target = target_for(size)
        mark = ""
        if target is not None:
            mark = f">= {target}"
            if values[worst] < target:
                mark += f"  MISSED at dst%4={worst[0]} src%4={worst[1]}"
                failures.append(size)
        loop_text = f"{loop:.1f}x" if loop is not None else "-"
        print(f"{size:>10} {values[worst]:>14.2f} {statistics.median(values.values()):>7.2f} "
              f"{max(values.values()):>6.2f} {loop_text:>13} {mark}")
    return 1 if failures and args.strict else 0


def plot(args):
    runs, context = load(args.json)
    sizes = sorted({key[1] for key in runs if key[1] > 0})
    with tempfile.TemporaryDirectory() as scratch:
        series = []
        for contender in ("bmove", "memmove", "byte_loop"):
            for dst in range(4):
                path = os.path.join(scratch, f"{contender}-{dst}.dat")
                with open(path, "w") as f:
                    for size in sizes:
                        reps = runs[(contender, size, dst, 0)]
                        f.write(f"{size} {statistics.median(reps.values()) / 1e9}\n")
                series.append((path, contender, dst))
        colours = {"bmove": "#1f77b4", "memmove": "#d62728", "byte_loop": "#7f7f7f"}
        lines = ", ".join(
            f"'{path}' using 1:2 with linespoints lc rgb '{colours[c]}' dt {dst + 1} pt {dst + 5} "
            f"title '{c.replace('_', ' ')}, dst mod 4 = {dst}' noenhanced"
            for path, c, dst in series)
        terminal = ("pngcairo size 1200,700 font 'sans,11'" if args.out.endswith(".png")
                    else "svg size 900,560 dynamic enhanced font 'sans,11' background rgb 'white'")
        script = f"""
set terminal {terminal}
set output '{args.out}'
set title 'Copy throughput, source 4-aligned ({context.get("num_cpus", "?")} CPUs, {context.get("mhz_per_cpu", "?")} MHz)'
set logscale xy
set xtics ('16' 16, '256' 256, '1 KiB' 1024, '4 KiB' 4096, '64 KiB' 65536, '1 MiB' 1048576, '64 MiB' 67108864)
set xlabel 'bytes copied'
set ylabel 'GB/s (log scale)'
set key outside right top
set grid
plot {lines}
"""
        subprocess.run(["gnuplot"], input=script, text=True, check=True)
    print(f"wrote {args.out}")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("command", choices=["ratios", "plot"])
    parser.add_argument("json")
    parser.add_argument("--out", default="docs/throughput.svg")
    parser.add_argument("--strict", action="store_true", help="exit 1 when a target is missed")
    args = parser.parse_args()
    sys.exit(ratios(args) if args.command == "ratios" else plot(args))


if __name__ == "__main__":
    main()
