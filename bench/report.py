#!/usr/bin/env python3
"""Reads bmove_bench's JSON output. `ratios` prints bmove's throughput over
memmove's for every size, as the median over repetitions of the ratio within
each repetition, over the reference's (the moves in their defining order) and
over a byte loop's, and checks the targets; `plot` draws throughput against
size with gnuplot."""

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


# The smallest acceptable ratios bmove / memmove over the 16 pairings, as
# (worst pairing, median), at each size, on a processor without a fast string
# move. Where rep movsb beats any loop of loads and stores (data in the
# second-level cache) the target is glibc's vector loop instead, measured
# with memmove kept off rep movsb.
DEFAULT_TARGETS = {
    16: (None, 0.9),
    100: (None, 0.9),
    255: (None, 0.9),
    1000: (0.9, 1.1),
    4 * KIB: (1.1, None),
    16 * KIB: (1.0, None),
    1 * MIB: (0.95, 1.0),
    64 * MIB: (0.95, 1.0),
}
VECTOR_LOOP_TARGETS = {
    64 * KIB: (0.95, None),
    256 * KIB: (0.95, None),
}
VECTOR_LOOP_TUNABLE = "glibc.cpu.x86_rep_movsb_threshold"
# On a processor whose string move is fast (FSRM), against the default
# memmove, which uses rep movsb itself from a few KiB to 1 MiB.
FAST_STRING_MOVE_TARGETS = {
    16: (None, 1.1),
    100: (None, 1.0),
    255: (None, 1.1),
    1000: (1.0, 1.05),
    4 * KIB: (1.3, None),
    16 * KIB: (1.3, None),
    32 * KIB: (0.97, 1.0),
    64 * KIB: (0.97, 1.0),
    256 * KIB: (0.97, 1.0),
    1 * MIB: (1.1, 1.2),
    16 * MIB: (None, 1.05),
    64 * MIB: (0.9, 1.0),
}


def fast_string_move(context):
    features = context.get("cpu_features", "").split(", ")
    return "FSRM" in features and "ERMS" in features


def chosen_targets(context):
    """The targets that apply to this run, and those that apply to the other
    run of make bench (against memmove's vector loop or the default one)."""
    vector_loop = VECTOR_LOOP_TUNABLE in context.get("glibc_tunables", "")
    if fast_string_move(context):
        return ({}, FAST_STRING_MOVE_TARGETS) if vector_loop else (FAST_STRING_MOVE_TARGETS, {})
    return ((VECTOR_LOOP_TARGETS, DEFAULT_TARGETS) if vector_loop
            else (DEFAULT_TARGETS, VECTOR_LOOP_TARGETS))


def describe_target(target):
    worst, median = target
    parts = ([f"worst >= {worst}"] if worst is not None else []) + \
        ([f"median >= {median}"] if median is not None else [])
    return ", ".join(parts)


def missed(target, worst, median):
    """The parts of target that the ratios miss."""
    worst_target, median_target = target
    misses = []
    if worst_target is not None and worst < worst_target:
        misses.append("worst")
    if median_target is not None and median < median_target:
        misses.append("median")
    return misses


def median_over_pairings(runs, size, pairings, other):
    if not all((other, size, *p) in runs for p in pairings):
        return None
    return statistics.median(median_ratio(runs, size, *p, other) for p in pairings)


def ratios(args):
    runs, context = load(args.json)
    sizes = sorted({key[1] for key in runs if key[1] > 0})
    pairings = sorted({(key[2], key[3]) for key in runs})
    vector_loop = VECTOR_LOOP_TUNABLE in context.get("glibc_tunables", "")
    targets, elsewhere = chosen_targets(context)
    against = "memmove's vector loop" if vector_loop else "memmove"
    print(f"bmove / {against}, median over repetitions; {context.get('host_name', '')} "
          f"{context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz")
    if "cpu_model" in context:
        print(f"processor: {context['cpu_model']} ({context.get('cpu_features', '')})")
    print(f"bmove variant: {context.get('bmove_variant', '?')}")
    print(f"{'size':>10} {'worst pairing':>14} {'median':>7} {'best':>6} "
          f"{'vs reference':>13} {'vs byte loop':>13}  target")
    failures = []
    for size in sizes:
        values = {p: median_ratio(runs, size, *p, "memmove") for p in pairings}
        worst_pairing = min(values, key=values.get)
        worst = values[worst_pairing]
        median = statistics.median(values.values())
        extra = [median_over_pairings(runs, size, pairings, other)
                 for other in ("reference", "byte_loop")]
        extra_text = [f"{value:.2f}" if value is not None else "-" for value in extra]
        if size in targets:
            mark = describe_target(targets[size])
            misses = missed(targets[size], worst, median)
            if misses:
                mark += (f"  MISSED ({', '.join(misses)}; worst at "
                         f"dst%4={worst_pairing[0]} src%4={worst_pairing[1]})")
                failures.append(size)
        elif size in elsewhere:
            mark = ("against the default memmove" if vector_loop
                    else "against memmove's vector loop: see that run")
        else:
            mark = ""
        print(f"{size:>10} {worst:>14.2f} {median:>7.2f} {max(values.values()):>6.2f} "
              f"{extra_text[0]:>13} {extra_text[1]:>13}  {mark}")
    return 1 if failures and args.strict else 0


def plot(args):
    runs, context = load(args.json)
    sizes = sorted({key[1] for key in runs if key[1] > 0})
    with tempfile.TemporaryDirectory() as scratch:
        series = []
        for contender in ("bmove", "reference", "memmove", "byte_loop"):
            if not all((contender, size, 0, 0) in runs for size in sizes):
                continue
            for dst in range(4):
                path = os.path.join(scratch, f"{contender}-{dst}.dat")
                with open(path, "w") as f:
                    for size in sizes:
                        reps = runs[(contender, size, dst, 0)]
                        f.write(f"{size} {statistics.median(reps.values()) / 1e9}\n")
                series.append((path, contender, dst))
        colours = {"bmove": "#1f77b4", "reference": "#2ca02c", "memmove": "#d62728",
                   "byte_loop": "#7f7f7f"}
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
set xtics ('16' 16, '256' 256, '4 KiB' 4096, '16 KiB' 16384, '256 KiB' 262144, '1 MiB' 1048576, '64 MiB' 67108864)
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
