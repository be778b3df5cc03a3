#!/usr/bin/env python3
"""Reads bmove_bench's JSON output. `ratios` prints bmove's throughput over
memmove's for every size, as the median over repetitions of the ratio within
each repetition, over the reference's (the moves in their defining order) and
over a byte loop's, then over memmove's where the ranges share their page
offset, where they overlap and for random lengths, and checks the targets;
`plot` draws bmove's and memmove's throughput against size with gnuplot,
ranges apart and overlapping, named after the processor."""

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


def load(path):
    """Returns {(contender, size, dst, src): {repetition: bytes per second}}
    for the table of sizes, {(contender, ((name, value), ...)): {repetition:
    bytes per second}} for the other placements, and the run's context."""
    with open(path) as f:
        data = json.load(f)
    runs = collections.defaultdict(dict)
    placements = collections.defaultdict(dict)
    for entry in data["benchmarks"]:
        if entry.get("run_type") != "iteration":
            continue
        name, *args = entry["run_name"].split("/")
        values = tuple((arg.split(":")[0], int(arg.split(":")[1])) for arg in args)
        repetition = entry.get("repetition_index", 0)
        if [key for key, _ in values] == ["size", "dst", "src"]:
            key = (name, *(value for _, value in values))
            runs[key][repetition] = entry["bytes_per_second"]
        else:
            placements[(name, values)][repetition] = entry["bytes_per_second"]
    return runs, placements, data.get("context", {})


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
    100: (None, 0.95),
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


def overlap_target(distance, size):
    """What a destination distance bytes from an overlapping source must
    reach at size bytes (negative: below it)."""
    if distance < 0:
        return (None, 0.95)
    if distance >= 256:
        return (None, 0.9)
    if distance >= 64:
        return (None, 0.7)
    if distance >= 4:
        return (None, 0.5 if size < MIB else 0.8)
    return None  # 1 to 3 bytes may keep the defining order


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
    runs, placements, context = load(args.json)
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
    failures += placement_ratios(placements, fast_string_move(context) and not vector_loop)
    return 1 if failures and args.strict else 0


def placement_ratio(placements, args):
    """bmove / memmove for one placement, median over repetitions, and the
    ratios of the single repetitions."""
    mine = placements.get(("bmove", args), {})
    theirs = placements.get(("memmove", args), {})
    per_repetition = [mine[k] / theirs[k] for k in mine if k in theirs]
    return (statistics.median(per_repetition), per_repetition) if per_repetition else (None, [])


def size_text(size):
    for unit, name in ((MIB, "MiB"), (KIB, "KiB")):
        if size >= unit and size % unit == 0:
            return f"{size // unit} {name}"
    return f"{size} B"


def check(label, target, worst, median, failures):
    if target is None:
        return ""
    mark = describe_target(target)
    misses = missed(target, worst, median)
    if misses:
        mark += f"  MISSED ({', '.join(misses)})"
        failures.append(label)
    return mark


def placement_ratios(placements, with_targets):
    """Prints bmove / memmove where the ranges share their page offset, where
    they overlap and for random lengths; returns the targets missed."""
    failures = []
    cases = collections.defaultdict(list)
    for (name, args) in placements:
        if name == "bmove":
            names = tuple(key for key, _ in args)
            cases[names].append(args)
    by_alignment = collections.defaultdict(list)
    for names in (("size", "page_offset", "src"), ("size", "distance", "src")):
        for args in cases.get(names, []):
            median, _ = placement_ratio(placements, args)
            if median is not None:
                by_alignment[(names[1], args[0][1], args[1][1])].append(median)
    if any(key[0] == "page_offset" for key in by_alignment):
        print("\nRanges apart, the destination page_offset bytes above the source mod 4 KiB; "
              "worst and median over the source's address mod 4:")
        print(f"{'size':>10} {'page_offset':>12} {'worst':>6} {'median':>7}  target")
        for (kind, size, offset), values in sorted(by_alignment.items()):
            if kind != "page_offset":
                continue
            worst, median = min(values), statistics.median(values)
            target = SAME_PAGE_TARGETS.get(size) if with_targets else None
            mark = check(f"{size}/page {offset}", target, worst, median, failures)
            print(f"{size_text(size):>10} {offset:>12} {worst:>6.2f} {median:>7.2f}  {mark}")
    if any(key[0] == "distance" for key in by_alignment):
        print("\nOverlapping ranges, the destination distance bytes above the source "
              "(negative: below it); worst and median over the source's address mod 4:")
        print(f"{'size':>10} {'distance':>9} {'worst':>6} {'median':>7}  target")
        for (kind, size, distance), values in sorted(
                by_alignment.items(), key=lambda item: (item[0][0], item[0][2] < 0,
                                                        abs(item[0][2]), item[0][1])):
            if kind != "distance":
                continue
            worst, median = min(values), statistics.median(values)
            target = overlap_target(distance, size) if with_targets else None
            mark = check(f"{size}/distance {distance}", target, worst, median, failures)
            print(f"{size_text(size):>10} {distance:>9} {worst:>6.2f} {median:>7.2f}  {mark}")
    random_cases = cases.get(("shortest", "longest", "same_page"), [])
    if random_cases:
        print("\nRandom lengths at random offsets (0-63 from a line for either range), the "
              "ranges half a page apart or at the same page offset; worst and median over "
              "repetitions:")
        print(f"{'lengths':>10} {'placement':>14} {'worst':>6} {'median':>7}  target")
        for args in sorted(random_cases):
            (_, shortest), (_, longest), (_, same_page) = args
            median, values = placement_ratio(placements, args)
            if median is None:
                continue
            worst = min(values)
            target = RANDOM_LENGTH_TARGETS.get((shortest, longest)) if with_targets else None
            place = "same offset" if same_page else "half a page"
            mark = check(f"{shortest}-{longest} {place}", target, worst, median, failures)
            print(f"{f'{shortest}-{longest}':>10} {place:>14} {worst:>6.2f} {median:>7.2f}  {mark}")
    return failures


def processor_slug(context):
    """The processor's name in lower case, words joined by hyphens."""
    name = context.get("cpu_model", "") or context.get("host_name", "unknown")
    return re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-")


def write_series(path, points):
    with open(path, "w") as f:
        for size, value in points:
            f.write(f"{size} {value / 1e9}\n")


def plot(args):
    """Two panels: the ranges apart (half a page off, the median over the 16
    pairings, and at the same page offset), and overlapping (the destination
    256 bytes above the source and 64 below it, the median over the source
    alignments); bmove and memmove in each."""
    runs, placements, context = load(args.json)
    out = args.out or f"docs/throughput-{processor_slug(context)}.svg"
    sizes = sorted({key[1] for key in runs if key[1] > 0})
    pairings = sorted({(key[2], key[3]) for key in runs})

    def apart(contender):
        return [(size, statistics.median(
                    statistics.median(runs[(contender, size, *p)].values()) for p in pairings))
                for size in sizes if all((contender, size, *p) in runs for p in pairings)]

    def placed(contender, second, value):
        by_size = collections.defaultdict(list)
        for (name, values), reps in placements.items():
            keys = dict(values)
            if name == contender and keys.get(second) == value:
                by_size[keys["size"]].append(statistics.median(reps.values()))
        return sorted((size, statistics.median(v)) for size, v in by_size.items())

    colours = {"bmove": "#1f77b4", "memmove": "#d62728"}
    panels = [
        ("Ranges apart", [
            (apart, (), "half a page off", 1),
            (placed, ("page_offset", 0), "same page offset", 2)]),
        ("Overlapping", [
            (placed, ("distance", 256), "destination 256 B above the source", 1),
            (placed, ("distance", -64), "destination 64 B below the source", 2)]),
    ]
    processor = context.get("cpu_model", "?")
    features = context.get("cpu_features", "")
    with tempfile.TemporaryDirectory() as scratch:
        plots = []
        for number, (title, lines) in enumerate(panels):
            entries = []
            for series, extra, label, dash in lines:
                for contender in ("bmove", "memmove"):
                    points = series(contender, *extra)
                    if not points:
                        continue
                    path = os.path.join(scratch, f"{number}-{contender}-{dash}.dat")
                    write_series(path, points)
                    entries.append(
                        f"'{path}' using 1:2 with linespoints lc rgb '{colours[contender]}' "
                        f"dt {dash} pt {5 + dash} lw 1.5 title '{contender}, {label}' noenhanced")
            plots.append((title, ", ".join(entries)))
        terminal = ("pngcairo size 1400,600 font 'sans,11'" if out.endswith(".png")
                    else "svg size 1200,560 dynamic font 'sans,11' background rgb 'white'")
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
set key top right
set grid
{panels_script}
unset multiplot
"""
        subprocess.run(["gnuplot"], input=script, text=True, check=True)
    print(f"wrote {out}")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("command", choices=["ratios", "plot"])
    parser.add_argument("json")
    parser.add_argument("--out", help="the plot's file, .svg or .png "
                        "(default: docs/throughput-PROCESSOR.svg)")
    parser.add_argument("--strict", action="store_true", help="exit 1 when a target is missed")
    args = parser.parse_args()
    sys.exit(ratios(args) if args.command == "ratios" else plot(args))


if __name__ == "__main__":
    main()
