# Shared part of the cross toolchains: Debian's cross compiler for
# BMOVE_CROSS_TRIPLE (package g++-TRIPLE), its libraries under /usr/TRIPLE,
# and qemu-user (package qemu-user) to run what it builds: ctest and the
# end-to-end tests start every target program through it.

set(CMAKE_SYSTEM_NAME Linux)

set(BMOVE_CROSS_ROOT /usr/${BMOVE_CROSS_TRIPLE})
set(CMAKE_C_COMPILER ${BMOVE_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${BMOVE_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH ${BMOVE_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(BMOVE_CROSS_COMPILER ${CMAKE_CXX_COMPILER})
if(NOT BMOVE_CROSS_COMPILER)
  message(FATAL_ERROR
    "${CMAKE_CXX_COMPILER} was not found: install it with 'apt-get install g++-${BMOVE_CROSS_TRIPLE}'")
endif()

find_program(BMOVE_QEMU ${BMOVE_QEMU_NAME})
if(NOT BMOVE_QEMU)
  message(FATAL_ERROR "${BMOVE_QEMU_NAME} was not found: install it with 'apt-get install qemu-user'")
endif()
# -L: where the emulator finds the target's dynamic loader. LD_LIBRARY_PATH
# puts the target's own libraries before any that this machine's loader cache
# names for the same architecture (/lib32 from libc6-i386, say): a C library
# from another build than the loader's hangs the program at its first fork.
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${BMOVE_QEMU} -L ${BMOVE_CROSS_ROOT} -E LD_LIBRARY_PATH=${BMOVE_CROSS_ROOT}/lib)
# The guest address-space size: the emulator ignores a guest's RLIMIT_AS, so
# the tests bound the program's address space with this instead.
set(BMOVE_EMULATOR_ADDRESS_SPACE_OPTION -R)
