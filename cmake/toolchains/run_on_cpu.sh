#!/bin/sh
# Runs a program under qemu-x86_64 emulating the processor model BMOVE_CPU
# names, or DEFAULT_MODEL when it names none:
#
#   run_on_cpu.sh QEMU DEFAULT_MODEL PROGRAM [ARGUMENT...]
qemu=$1
model=${BMOVE_CPU:-$2}
shift 2
exec "$qemu" -cpu "$model" "$@"
