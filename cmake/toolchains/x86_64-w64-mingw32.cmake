# Cross build for 64-bit Windows with MinGW-w64 (package g++-mingw-w64-x86-64),
# run under wine (packages wine and wine64): ctest and the end-to-end tests
# start every program through it.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BMOVE_CROSS_TRIPLE x86_64-w64-mingw32)
set(BMOVE_CROSS_ROOT /usr/${BMOVE_CROSS_TRIPLE})
# The POSIX threads flavour: the win32 one has no std::thread.
set(CMAKE_C_COMPILER ${BMOVE_CROSS_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BMOVE_CROSS_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BMOVE_CROSS_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH ${BMOVE_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(BMOVE_CROSS_COMPILER ${CMAKE_CXX_COMPILER})
if(NOT BMOVE_CROSS_COMPILER)
  message(FATAL_ERROR
    "${CMAKE_CXX_COMPILER} was not found: install it with 'apt-get install g++-mingw-w64-x86-64'")
endif()

# The compiler's runtime (libstdc++, libgcc, winpthread) goes into each
# program, which then runs without DLLs of the compiler's beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(BMOVE_WINE wine)
if(NOT BMOVE_WINE)
  message(FATAL_ERROR "wine was not found: install it with 'apt-get install wine wine64'")
endif()
# wine keeps its Windows installation in a folder of its own, made here in
# the build folder by the tests' set-up (tests/CMakeLists.txt). WINEDEBUG=-all
# keeps wine's own messages out of the programs' standard error.
set(BMOVE_WINE_ENVIRONMENT WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
set(CMAKE_CROSSCOMPILING_EMULATOR env ${BMOVE_WINE_ENVIRONMENT} ${BMOVE_WINE})
