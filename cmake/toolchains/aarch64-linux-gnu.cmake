# Cross build for 64-bit Arm Linux, run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(BMOVE_CROSS_TRIPLE aarch64-linux-gnu)
set(BMOVE_QEMU_NAME qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
