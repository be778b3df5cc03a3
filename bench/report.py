#!/usr/bin/env python3
"""Reads bmove_bench's JSON output, one file or several. `ratios` prints, for
each placement of the ranges the benchmark times, bmove's calls per second
over memmove's (their throughputs' ratio, as both copy the same bytes, and
defined at 0 bytes too) and over the other contenders timed there (the
reference, the moves in their defining order, and a byte loop); a row that
no repetition timed says so. Each is the median over repetitions of the ratio within
each repetition, worst and median over the addresses mod 4, the lowest and
highest median over the addresses in a single repetition (rounds), and
checks the targets; `plot` draws bmove's and memmove's throughput against
size with gnuplot, named after the processor.

A benchmark's name is contender/placement/arg:value/...; the arguments named
dst and src (addresses mod 4) are what worst and median go over, and every
value of the others is a row of its own. Where there are none, worst and
median go over the repetitions."""

import argparse
import collections
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile

KIB = 1024
MIB = 1024 * KIB


def load(paths):
    """Returns {(placement, contender, ((name, value), ...)): {repetition:
    calls per second}} of the JSON files, merged, and the first one's
    context. A run with no time (an error, or no calls counted) has None."""
    results = collections.defaultdict(dict)
    context = None
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        if context is None:
            context = data.get("context", {})
        for entry in data["benchmarks"]:
            if entry.get("run_type") != "iteration":
                continue
            contender, placement, *args = entry["run_name"].split("/")
            values = tuple((arg.split(":")[0], int(arg.split(":")[1])) for arg in args)
            repetition = entry.get("repetition_index", 0)
            results[(placement, contender, values)][repetition] = entry.get("items_per_second") or None
    return results, context or {}


def load_bytes(paths):
    """{(placement, contender, values): {repetition: bytes per second}}."""
    results = collections.defaultdict(dict)
    for path in paths:
        with open(path) as f:
            for entry in json.load(f)["benchmarks"]:
                if entry.get("run_type") == "iteration" and entry.get("bytes_per_second"):
                    contender, placement, *args = entry["run_name"].split("/")
                    values = tuple((arg.split(":")[0], int(arg.split(":")[1])) for arg in args)
                    results[(placement, contender, values)][entry.get("repetition_index", 0)] = \
                        entry["bytes_per_second"]
    return results


# The arguments that worst and median go over.
SPREAD_ARGS = ("dst", "src")


def row_key(values):
    return tuple((name, value) for name, value in values if name not in SPREAD_ARGS)


def ratio_over_repetitions(mine, theirs):
    """bmove's calls per second over the other's in each repetition that
    timed both."""
    return [mine[k] / theirs[k] for k in mine if mine[k] and theirs.get(k)]


def rows(results, placement, other="memmove"):
    """{row key: the ratios bmove / other that worst and median go over}: one
    per value of the spread arguments (the median over repetitions), or one
    per repetition where the placement has none; none where no repetition
    timed both."""
    grouped = collections.defaultdict(list)
    for (name, contender, values), mine in results.items():
        if name != placement or contender != "bmove":
            continue
        theirs = results.get((placement, other, values))
        if not theirs:
            continue
        per_repetition = ratio_over_repetitions(mine, theirs)
        key = row_key(values)
        if not per_repetition:
            grouped.setdefault(key, [])
            continue
        if key == values:
            grouped[key].extend(per_repetition)
        else:
            grouped[key].append(statistics.median(per_repetition))
    return grouped


def rounds(results, placement):
    """{row key: (lowest, highest)} of the median over the row's pairings
    taken in each repetition alone: how far the row's median moved from
    round to round. Only for rows with pairings."""
    by_round = collections.defaultdict(lambda: collections.defaultdict(list))
    for (name, contender, values), mine in results.items():
        if name != placement or contender != "bmove" or row_key(values) == values:
            continue
        theirs = results.get((placement, "memmove", values), {})
        for repetition in mine:
            if mine[repetition] and theirs.get(repetition):
                by_round[row_key(values)][repetition].append(mine[repetition] / theirs[repetition])
    return {key: (min(statistics.median(r) for r in reps.values()),
                  max(statistics.median(r) for r in reps.values()))
            for key, reps in by_round.items()}


# The smallest acceptable ratios bmove / memmove over the pairings, as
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
    16: (None, 1.0),
    64: (None, 1.0),
    100: (None, 1.0),
    255: (None, 1.0),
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


# Beside the table, on a processor with FSRM, as (worst, median) over the
# source alignments; for random lengths, over the repetitions.
SAME_PAGE_TARGETS = {
    32 * KIB: (0.9, 1.0),
    64 * KIB: (0.9, 1.0),
    256 * KIB: (0.9, 1.0),
    1 * MIB: (None, 1.1),
}
RANDOM_LENGTH_TARGETS = {
    (257, 512): (None, 1.0),
}
# Random lengths from 1 to the longest, over the pairings.
RANDOM_LENGTHS_TARGETS = {
    16: (None, 1.0),
    64: (None, 1.0),
    256: (None, 1.0),
}


# Short copies, at every length of the table, over the offsets from a line.
SHORT_TARGET = (None, 1.0)

IN_LINE_TARGETS = {
    64: (None, 1.0),
    100: (0.8, 0.95),
}


def overlap_target(distance, size, context):
    """What a destination distance bytes from an overlapping source must
    reach at size bytes (negative: below it). A destination 1 to 3 bytes
    above has a target of its own only where the processor has AVX-512 VBMI
    and bmove runs the variant it chose."""
    if distance < 0:
        return (None, 0.95)
    if distance < 4:
        features = context.get("cpu_features", "").split(", ")
        forced = "forced" in context.get("bmove_variant", "")
        chosen_vbmi = "AVX-512 VBMI" in features and not forced
        return (1.0, None) if chosen_vbmi and size in (4 * KIB, MIB, 16 * MIB) else None
    if size <= 256:
        return (None, 0.6)
    if size == 4 * KIB:
        return (None, 0.9 if distance % 64 == 0 and distance <= 256 else 0.75)
    if distance >= 256:
        return (None, 0.9)
    if distance >= 64:
        return (None, 0.7)
    return (None, 0.5 if size < MIB else 0.8)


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


def size_text(size):
    for unit, name in ((MIB, "MiB"), (KIB, "KiB")):
        if size >= unit and size % unit == 0:
            return f"{size // unit} {name}"
    return f"{size} B"


def check(target, worst, median):
    """The target's text, and whether the ratios miss it."""
    if target is None:
        return "", False
    mark = describe_target(target)
    misses = missed(target, worst, median)
    if misses:
        mark += f"  MISSED ({', '.join(misses)})"
    return mark, bool(misses)


# What each placement is, as the report heads its table; what worst and
# median go over is said from the run.
DESCRIPTIONS = {
    "apart": "Ranges apart, half a page off",
    "random_lengths": "Random lengths from 1 to the longest (one sequence for both), the ranges "
                      "apart, half a page off",
    "in_lines": "Ranges apart, each dst_line and src_line bytes past the start of a cache line",
    "short": "Short copies, the ranges apart, half a page off",
    "same_page": "Ranges apart, the destination page_offset bytes above the source mod 4 KiB",
    "overlap": "Overlapping ranges, the destination distance bytes above the source "
               "(negative: below it)",
    "random": "Random lengths at random offsets (0-63 from a line for either range), the ranges "
              "half a page apart (same_page 0) or at the same page offset (1)",
}


def spread_text(results, placement):
    """What worst and median go over in the placement's rows, as the run
    held them: the pairings of the spread arguments, or the repetitions."""
    per_row = collections.defaultdict(set)
    for (name, contender, values) in results:
        if name == placement and contender == "bmove":
            spread = tuple((n, v) for n, v in values if n in SPREAD_ARGS)
            per_row[row_key(values)].add(spread)
    counts = sorted({len(spreads) for spreads in per_row.values()})
    names = sorted({n for spreads in per_row.values() for spread in spreads for n, _ in spread},
                   key=SPREAD_ARGS.index)
    if not names:
        return "worst and median over the repetitions"
    count = str(counts[0]) if len(counts) == 1 else f"{counts[0]}-{counts[-1]}"
    if placement == "short":
        return f"worst and median over {count} pairings of destination and source offsets from a line"
    if len(names) == 2:
        return f"worst and median over {count} pairings of destination and source address mod 4"
    whose = {"dst": "destination", "src": "source"}[names[0]]
    return f"worst and median over {count} {whose} addresses mod 4"


def placement_target(placement, key, targets, with_targets, context):
    """The target of one row, or None."""
    args = dict(key)
    if placement == "apart":
        return targets.get(args["size"])
    if not with_targets:
        return None
    if placement == "in_lines":
        return IN_LINE_TARGETS.get(args["size"])
    if placement == "short":
        return SHORT_TARGET
    if placement == "same_page":
        return SAME_PAGE_TARGETS.get(args["size"])
    if placement == "overlap":
        return overlap_target(args["distance"], args["size"], context)
    if placement == "random_lengths":
        return RANDOM_LENGTHS_TARGETS.get(args["longest"])
    if placement == "random":
        return RANDOM_LENGTH_TARGETS.get((args["shortest"], args["longest"]))
    return None


def row_order(key):
    """Rows by size, overlaps with the destination above before below, then
    nearer first."""
    args = dict(key)
    distance = args.get("distance", 0)
    return (distance < 0, abs(distance), tuple(value for _, value in key))


def ratios(args):
    results, context = load(args.json)
    vector_loop = VECTOR_LOOP_TUNABLE in context.get("glibc_tunables", "")
    targets, elsewhere = chosen_targets(context)
    with_targets = fast_string_move(context) and not vector_loop
    against = "memmove's vector loop" if vector_loop else "memmove"
    if not args.tables_only:
        print(f"bmove / {against}, calls per second, median over repetitions; "
              f"{context.get('host_name', '')} {context.get('num_cpus', '?')} CPUs at "
              f"{context.get('mhz_per_cpu', '?')} MHz")
        if "cpu_model" in context:
            print(f"processor: {context['cpu_model']} ({context.get('cpu_features', '')})")
        print(f"bmove variant: {context.get('bmove_variant', '?')}")
        print(f"calls: {context.get('calls', 'by name')}")
    failures = []
    timed = {placement for placement, _, _ in results}
    placements = [p for p in DESCRIPTIONS if p in timed] + sorted(timed - set(DESCRIPTIONS))
    for placement in placements:
        table = rows(results, placement)
        if not table:
            continue
        others = [other for other in ("reference", "byte_loop")
                  if any(name == placement and who == other for name, who, _ in results)]
        extra = {other: rows(results, placement, other) for other in others}
        names = [name for name, _ in next(iter(table))]
        print(f"\n{DESCRIPTIONS.get(placement, placement)}; {spread_text(results, placement)}:")
        spread = rounds(results, placement)
        print("".join(f"{name:>12}" for name in names) + f" {'worst':>6} {'median':>7}" +
              f" {'rounds':>11}" +
              "".join(f" {'vs ' + other:>13}" for other in others) + "  target")
        for key in sorted(table, key=lambda k: (dict(k).get("size", dict(k).get("longest", 0)),
                                                 row_order(k))):
            values = table[key]
            cells = "".join(f"{size_text(value) if name == 'size' else value:>12}"
                            for name, value in key)
            if not values:
                print(f"{cells}  no time: no repetition timed both bmove and {against}")
                continue
            worst, median = min(values), statistics.median(values)
            extra_cells = "".join(
                f" {statistics.median(extra[o][key]) if extra[o].get(key) else float('nan'):>13.2f}"
                for o in others)
            target = placement_target(placement, key, targets, with_targets, context)
            mark, failed = check(target, worst, median)
            if placement == "apart" and target is None and dict(key)["size"] in elsewhere:
                mark = ("against the default memmove" if vector_loop
                        else "against memmove's vector loop: see that run")
            if failed:
                failures.append((placement, key))
            low, high = spread.get(key, (None, None))
            rounds_cell = f"{low:>5.2f}-{high:<5.2f}" if low is not None else " " * 11
            print(f"{cells} {worst:>6.2f} {median:>7.2f} {rounds_cell}{extra_cells}  {mark}")
    return 1 if failures and args.strict else 0


def processor_slug(context):
    """The processor's name in lower case, words joined by hyphens."""
    name = context.get("cpu_model", "") or context.get("host_name", "unknown")
    return re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-")


def write_series(path, points):
    with open(path, "w") as f:
        for size, value in points:
            f.write(f"{size} {value / 1e9}\n")


def plot(args):
    """Three panels: the ranges apart (half a page off, the median over the
    16 pairings, and at the same page offset), overlapping (the destination
    256 bytes above the source and 64 below it) and the destination close
    above the source (1 and 64 bytes), the median over the source
    alignments; bmove and memmove in each."""
    _, context = load(args.json)
    results = load_bytes(args.json)
    out = args.out or f"docs/throughput-{processor_slug(context)}.svg"

    def placed(contender, placement, **fixed):
        """Throughput by size, the median over repetitions and then over the
        cases of the placement with the fixed arguments at each size."""
        by_size = collections.defaultdict(list)
        for (name, who, values), reps in results.items():
            args = dict(values)
            if (name == placement and who == contender and args["size"] > 0 and
                    all(args.get(k) == v for k, v in fixed.items())):
                by_size[args["size"]].append(statistics.median(reps.values()))
        return sorted((size, statistics.median(v)) for size, v in by_size.items())

    colours = {"bmove": "#1f77b4", "memmove": "#d62728"}
    panels = [
        ("Ranges apart", [
            (("apart", {}), "half a page off", 1),
            (("same_page", {"page_offset": 0}), "same page offset", 2)]),
        ("Overlapping", [
            (("overlap", {"distance": 256}), "destination 256 B above the source", 1),
            (("overlap", {"distance": -64}), "destination 64 B below the source", 2)]),
        ("Destination close above the source", [
            (("overlap", {"distance": 1}), "1 B above", 1),
            (("overlap", {"distance": 64}), "64 B above", 2)]),
    ]
    processor = context.get("cpu_model", "?")
    features = context.get("cpu_features", "")
    with tempfile.TemporaryDirectory() as scratch:
        plots = []
        for number, (title, lines) in enumerate(panels):
            entries = []
            for (placement, fixed), label, dash in lines:
                for contender in ("bmove", "memmove"):
                    points = placed(contender, placement, **fixed)
                    if not points:
                        continue
                    path = os.path.join(scratch, f"{number}-{contender}-{dash}.dat")
                    write_series(path, points)
                    entries.append(
                        f"'{path}' using 1:2 with linespoints lc rgb '{colours[contender]}' "
                        f"dt {dash} pt {5 + dash} lw 1.5 title '{contender}, {label}' noenhanced")
            plots.append((title, ", ".join(entries)))
        terminal = ("pngcairo size 1800,600 font 'sans,11'" if out.endswith(".png")
                    else "svg size 1600,560 dynamic font 'sans,11' background rgb 'white'")
        panels_script = "".join(f"""
set title '{title}' noenhanced
plot {entries}
""" for title, entries in plots if entries)
        script = f"""
set terminal {terminal}
set output '{out}'
set multiplot layout 1,{sum(1 for _, e in plots if e)} title '{processor} ({features}), bmove {context.get("bmove_version", "?")}: median throughput' noenhanced
set logscale x
set xtics ('16' 16, '256' 256, '4 KiB' 4096, '32 KiB' 32768, '256 KiB' 262144, '1 MiB' 1048576, '16 MiB' 16777216) nomirror
set xlabel 'bytes copied'
set ylabel 'GB/s'
set yrange [0:*]
set key below
set grid
{panels_script}
unset multiplot
"""
        try:
            subprocess.run(["gnuplot"], input=script, text=True, check=True)
        except FileNotFoundError:
            sys.exit("report.py: plot needs gnuplot (apt-get install gnuplot-nox)")
    print(f"wrote {out}")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("command", choices=["ratios", "plot"])
    parser.add_argument("json", nargs="+", help="bmove_bench's JSON output, one file or more")
    parser.add_argument("--out", help="the plot's file, .svg or .png "
                        "(default: docs/throughput-PROCESSOR.svg)")
    parser.add_argument("--strict", action="store_true", help="exit 1 when a target is missed")
    parser.add_argument("--tables-only", action="store_true",
                        help="the tables without the run's processor, variant and calls")
    args = parser.parse_args()
    sys.exit(ratios(args) if args.command == "ratios" else plot(args))


if __name__ == "__main__":
    main()
