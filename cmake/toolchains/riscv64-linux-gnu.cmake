# Cross build for 64-bit RISC-V Linux, run under qemu-riscv64.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(BMOVE_CROSS_TRIPLE riscv64-linux-gnu)
set(BMOVE_QEMU_NAME qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
