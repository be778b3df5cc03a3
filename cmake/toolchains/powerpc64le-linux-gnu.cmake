# Cross build for 64-bit little-endian POWER Linux, run under qemu-ppc64le.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(BMOVE_CROSS_TRIPLE powerpc64le-linux-gnu)
set(BMOVE_QEMU_NAME qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
