#!/usr/bin/env python3
"""Estimates, with llvm-mca's models of Arm processors, the cycles a pass of
each hot loop of the AArch64 library takes:

    python3 bench/mca_aarch64.py [--library FILE] [--mcpu MODEL]... [--min N]

It disassembles the library (build-cross-aarch64/libbmove.so, built by
bench/count_aarch64.py or the preset cross-aarch64), takes every inner loop
of at least N instructions (16): the instructions from a backward branch's
target to the branch, with no other branch between; and runs llvm-mca-19 on each, repeated 200 times, for each
model (neoverse-n1, neoverse-v1, neoverse-n2, a64fx). These are a model's
estimates, not measurements: llvm-mca assumes every load hits the first-level
cache and no branch is mispredicted."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_MODELS = ["neoverse-n1", "neoverse-v1", "neoverse-n2", "a64fx"]
FUNCTION = re.compile(r"^([0-9a-f]+) <(.+)>:$")
BRANCH_TARGET = re.compile(r"^(?:(.*), )?([0-9a-f]+) <[^>]*>$")
BRANCHES = ("b", "bl", "blr", "cbz", "cbnz", "tbz", "tbnz")


def fail(message):
    print(f"mca_aarch64: {message}", file=sys.stderr)
    sys.exit(1)


def functions(library):
    """Each function's name and its instructions (address, mnemonic, operands)."""
    result = subprocess.run(["aarch64-linux-gnu-objdump", "-d", "--no-show-raw-insn", library],
                            capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"objdump could not read {library}")
    name, body = None, []
    for line in result.stdout.splitlines():
        match = FUNCTION.match(line)
        if match:
            if name:
                yield name, body
            name, body = match.group(2), []
            continue
        match = re.match(r"^\s*([0-9a-f]+):\s+(\S+)\s*(.*?)\s*$", line)
        if name and match:
            operands = re.sub(r"\s*//.*$", "", match.group(3))
            body.append((int(match.group(1), 16), match.group(2), operands))
    if name:
        yield name, body


def is_branch(mnemonic):
    return mnemonic in BRANCHES or mnemonic.startswith("b.") or mnemonic in ("br", "ret")


def loops(body, least):
    """The loops of a function: from a backward branch's target to the branch."""
    for index, (address, mnemonic, operands) in enumerate(body):
        if not is_branch(mnemonic):
            continue
        match = BRANCH_TARGET.match(operands)
        if not match:
            continue
        target = int(match.group(2), 16)
        if target >= address:
            continue
        start = next((i for i, (a, _, _) in enumerate(body) if a == target), None)
        if start is None or index - start + 1 < least:
            continue
        # Straight through to the branch back: an inner loop, not a jump
        # back into code that other paths share.
        if not any(is_branch(m) for _, m, _ in body[start:index]):
            yield body[start:index + 1]


def as_source(loop):
    """The loop as assembly llvm-mca reads, its addresses a label."""
    lines = [".Lloop:"]
    for _, mnemonic, operands in loop:
        # An address (a branch's, an adrp's) as the label: where it points
        # makes no difference to the estimate.
        operands = re.sub(r"\b[0-9a-f]+ <[^>]*>", ".Lloop", operands)
        lines.append(f"  {mnemonic} {operands}")
    return "\n".join(lines) + "\n"


def cycles(source, model):
    with tempfile.NamedTemporaryFile("w", suffix=".s") as file:
        file.write(source)
        file.flush()
        result = subprocess.run(["llvm-mca-19", "-mtriple=aarch64", f"-mcpu={model}",
                                 "-iterations=200", file.name], capture_output=True, text=True)
    match = re.search(r"Total Cycles:\s+(\d+)", result.stdout)
    if result.returncode != 0 or not match:
        fail(f"llvm-mca-19 could not read a loop for {model}: {result.stderr.strip()[:200]}")
    return int(match.group(1)) / 200


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library", default=os.path.join(ROOT, "build-cross-aarch64", "libbmove.so"))
    parser.add_argument("--mcpu", action="append", help="an llvm-mca -mcpu model, repeatable")
    parser.add_argument("--min", type=int, default=16, help="the fewest instructions a loop has")
    args = parser.parse_args()
    for tool in ("aarch64-linux-gnu-objdump", "llvm-mca-19"):
        if shutil.which(tool) is None:
            fail(f"{tool} was not found: apt-get install binutils-aarch64-linux-gnu llvm-19")
    if not os.path.exists(args.library):
        fail(f"no library at {args.library}: python3 bench/count_aarch64.py builds it")
    models = args.mcpu or DEFAULT_MODELS
    print("Estimated cycles a pass (llvm-mca-19, 200 passes; estimates, not measurements)\n")
    print("| function | loop | instructions | " + " | ".join(models) + " |")
    print("|---|---|---:|" + "---:|" * len(models))
    for name, body in functions(args.library):
        for loop in loops(body, args.min):
            source = as_source(loop)
            estimates = " | ".join(f"{cycles(source, model):.1f}" for model in models)
            print(f"| {name} | {loop[0][0]:#x}–{loop[-1][0]:#x} | {len(loop)} | {estimates} |")


if __name__ == "__main__":
    main()
