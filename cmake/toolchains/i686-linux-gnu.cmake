# Cross build for 32-bit x86 Linux, run under qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(BMOVE_CROSS_TRIPLE i686-linux-gnu)
set(BMOVE_QEMU_NAME qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
