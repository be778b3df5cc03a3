# Cross build for IBM Z, big-endian Linux, run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(BMOVE_CROSS_TRIPLE s390x-linux-gnu)
set(BMOVE_QEMU_NAME qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
