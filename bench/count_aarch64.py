#!/usr/bin/env python3
"""Counts the instructions bmove and the cross C library's memmove execute
for the same copies on 64-bit Arm, under qemu-aarch64, per emulated processor:

    python3 bench/count_aarch64.py [--build DIR] [--cpu MODEL]... [--jobs N]

It builds the library of the preset cross-aarch64 in DIR (build-cross-aarch64),
compiles bench/count_calls.c against it there (DIR/count), and runs each copy
with one, two and three calls, logging every block of instructions qemu
translates and every one it executes (-d in_asm,exec,nochain). A copy's count
is the run with two calls less the run with one: the second call, warm, with
the few instructions of the call and the loop around it, which the row
"call alone" (a function that only returns) shows. The run with three calls
must add as many again; where it does not, both differences are printed.
Nothing is timed: qemu runs no processor's pipeline, so these are counts of
instructions, not of cycles."""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CROSS_ROOT = "/usr/aarch64-linux-gnu"

# (label, length, distance): "apart", or the destination's distance above
# an overlapping source.
COPIES = [
    ("16 B apart", 16, "apart"),
    ("100 B apart", 100, "apart"),
    ("4 KiB apart", 4096, "apart"),
    ("1 MiB apart", 1 << 20, "apart"),
    ("4 KiB, d = 1 above", 4096, "1"),
    ("4 KiB, d = 2 above", 4096, "2"),
    ("4 KiB, d = 3 above", 4096, "3"),
    ("4 KiB, d = 5 above", 4096, "5"),
    ("4 KiB, d = 64 above", 4096, "64"),
]
CALL_ALONE = ("call alone", 0, "apart")
DEFAULT_CPUS = ["neoverse-n1", "max", "max,sve128=on"]

TRACE = re.compile(r"^Trace \d+: (0x[0-9a-f]+) \[[0-9a-f]+/([0-9a-f]+)/")
INSTRUCTION = re.compile(r"^0x([0-9a-f]+):")


def fail(message):
    print(f"count_aarch64: {message}", file=sys.stderr)
    sys.exit(1)


class Failed(Exception):
    """A command or a log that went wrong, in one line."""


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        lines = (result.stderr or result.stdout).strip().splitlines()
        raise Failed(f"{command[0]} failed: {lines[-1] if lines else 'no message'}")
    return result


def instructions_executed(log):
    """The guest instructions a qemu log of in_asm, exec and nochain records:
    each translated block's instructions (in_asm, printed when it is
    translated, before it first runs), added up over its executions (exec,
    one line each, every block entered from the main loop with nochain).
    A block is known by where its translation lies, which a later
    translation may take over."""
    size_of = {}
    pending = None  # (guest address, instructions) of the block just translated
    total = 0
    with open(log, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            match = INSTRUCTION.match(line)
            if match:
                address = int(match.group(1), 16)
                pending = (address, 1) if pending is None else (pending[0], pending[1] + 1)
                continue
            if line.startswith("IN:"):
                pending = None
            match = TRACE.match(line)
            if not match:
                continue
            host, guest = match.group(1), int(match.group(2), 16)
            if pending is not None and pending[0] == guest:
                size_of[host] = pending[1]
            pending = None
            if host not in size_of:
                raise Failed(f"{log}: a block ran that was never translated (at {guest:#x})")
            total += size_of[host]
    return total


def count_run(program, env_library, work, cpu, function, calls, length, distance):
    fd, log = tempfile.mkstemp(prefix="qemu-", suffix=".log", dir=work)
    os.close(fd)
    try:
        run(["qemu-aarch64", "-cpu", cpu, "-L", CROSS_ROOT,
             "-E", f"LD_LIBRARY_PATH={env_library}:{CROSS_ROOT}/lib",
             "-d", "in_asm,exec,nochain", "-D", log,
             program, function, str(calls), str(length), distance])
        return instructions_executed(log)
    finally:
        os.remove(log)


def build(build_dir):
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        run(["cmake", "--preset", "cross-aarch64", "-B", build_dir], cwd=ROOT)
    run(["cmake", "--build", build_dir, "--target", "bmove_shared"], cwd=ROOT)
    work = os.path.join(build_dir, "count")
    os.makedirs(work, exist_ok=True)
    program = os.path.join(work, "count_calls")
    run(["aarch64-linux-gnu-gcc", "-O2", "-std=c11", "-Wall", "-Wextra", "-Wpedantic", "-Werror",
         "-D_DEFAULT_SOURCE",
         "-I", os.path.join(ROOT, "include"), os.path.join(ROOT, "bench", "count_calls.c"),
         "-L", build_dir, "-lbmove", "-o", program])
    return work, program


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-cross-aarch64"),
                        help="the cross-aarch64 build folder (build-cross-aarch64)")
    parser.add_argument("--cpu", action="append",
                        help="a qemu -cpu model, repeatable (neoverse-n1, max, max,sve128=on)")
    parser.add_argument("--jobs", type=int, default=3, help="runs at once (3)")
    args = parser.parse_args()
    for tool in ("qemu-aarch64", "aarch64-linux-gnu-gcc", "cmake"):
        if shutil.which(tool) is None:
            fail(f"{tool} was not found: bash cmake/need.sh cross-aarch64 installs it")
    cpus = args.cpu or DEFAULT_CPUS
    build_dir = os.path.abspath(args.build)
    try:
        work, program = build(build_dir)
    except Failed as error:
        fail(str(error))

    rows = [(CALL_ALONE, "none")] + [(copy, f) for copy in COPIES for f in ("bmove", "memmove")]
    runs = [(cpu, copy, function, calls) for cpu in cpus for copy, function in rows
            for calls in (1, 2, 3)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = {key: pool.submit(count_run, program, build_dir, work, key[0], key[2], key[3],
                                    key[1][1], key[1][2]) for key in runs}
        try:
            total = {key: future.result() for key, future in futures.items()}
        except Failed as error:
            pool.shutdown(cancel_futures=True)
            fail(str(error))

    def count(cpu, copy, function):
        one, two, three = (total[(cpu, copy, function, calls)] for calls in (1, 2, 3))
        first, second = two - one, three - two
        return f"{first:,}" if first == second else f"{first:,} / {second:,}"

    print("Instructions executed by one warm call under qemu-aarch64 "
          f"({run(['qemu-aarch64', '--version']).stdout.splitlines()[0]}),")
    print("each with the call and the loop step around it (row 'call alone');")
    print("source and destination at the start of a page, the destination d bytes above")
    print("the source where they overlap.\n")
    print("| copy | " + " | ".join(f"{cpu}: bmove | memmove" for cpu in cpus) + " |")
    print("|---|" + "---:|---:|" * len(cpus))
    print("| call alone | " + " | ".join(f"{count(cpu, CALL_ALONE, 'none')} |" for cpu in cpus)
          + " |")
    for copy in COPIES:
        cells = [f"{count(cpu, copy, 'bmove')} | {count(cpu, copy, 'memmove')}" for cpu in cpus]
        print(f"| {copy[0]} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
