# The host's own x86-64 compiler, with everything the build runs started
# under qemu-x86_64 emulating a processor model (any name `qemu-x86_64 -cpu
# help` lists), so that the loader's choice of a
# bmove version and that version's results are tested on a processor that
# lacks the wider instruction sets.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BMOVE_EMULATED_CPU Nehalem CACHE STRING "Processor model for qemu-x86_64 -cpu")
find_program(BMOVE_QEMU qemu-x86_64)
if(NOT BMOVE_QEMU)
  message(FATAL_ERROR "qemu-x86_64 was not found: install it with 'apt-get install qemu-user'")
endif()
# The presets' models leave out the features qemu cannot emulate (it warns
# about each on every start, into the output the tests check).
# One build serves every processor: BMOVE_CPU in the environment of a run
# names the model (the presets cpu-NAME set it), BMOVE_EMULATED_CPU where
# it is not set.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/run_on_cpu.sh ${BMOVE_QEMU} ${BMOVE_EMULATED_CPU})
# qemu-x86_64 has no way to bound the program's address space: it ignores a
# guest's RLIMIT_AS, and its guest-size option (-R) leaves no room for the
# vsyscall page. The tests that need such a bound are skipped here.
