# bmove built against musl's C headers (package musl-tools), for C programs
# that musl-gcc builds and links. Debian has no C++ compiler for musl, and
# the library needs no C++ library: the host's g++ compiles it with none of
# glibc's or libstdc++'s headers, only musl's, the compiler's own (cpuid.h)
# and the two C++ headers of tests/musl/include, which name the C headers'
# types in std.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER musl-gcc)
set(CMAKE_CXX_COMPILER g++)

find_program(BMOVE_MUSL_GCC musl-gcc)
find_path(BMOVE_MUSL_INCLUDE stdint.h PATHS /usr/include/x86_64-linux-musl /usr/lib/musl/include
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT BMOVE_MUSL_GCC OR NOT BMOVE_MUSL_INCLUDE)
  message(FATAL_ERROR "musl was not found: install it with 'apt-get install musl-tools'")
endif()
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
  OUTPUT_VARIABLE compiler_include OUTPUT_STRIP_TRAILING_WHITESPACE)
set(CMAKE_CXX_FLAGS_INIT "-nostdinc -isystem ${CMAKE_CURRENT_LIST_DIR}/../../tests/musl/include \
-isystem ${BMOVE_MUSL_INCLUDE} -isystem ${compiler_include}")
# Nor anything of glibc's in the shared library: it is linked with no start
# files and no libraries at all.
set(CMAKE_SHARED_LINKER_FLAGS_INIT -nostdlib)
# The compiler checks build libraries, not programs: no C++ program links
# against musl.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# Programs run here as they are.
set(CMAKE_CROSSCOMPILING_EMULATOR "")
