#ifndef BMOVE_H
#define BMOVE_H

/* Usable from C (C99 and later) and C++ (C++11 and later). */

#include <stdint.h>

/* The version of bmove this header belongs to. */
#define BMOVE_VERSION_MAJOR 1
#define BMOVE_VERSION_MINOR 1
#define BMOVE_VERSION_PATCH 0
/* The same as one number, as bmove_version() returns it: 10100 for 1.1.0. */
#define BMOVE_VERSION_NUMBER \
  (BMOVE_VERSION_MAJOR * 10000 + BMOVE_VERSION_MINOR * 100 + BMOVE_VERSION_PATCH)

/* What marks bmove's functions as the library's exports. On Windows the
   DLL exports them (its build defines BMOVE_BUILDING) and a program imports
   them from it, unless it links the static library (BMOVE_STATIC, which
   that library's CMake target passes on). Elsewhere they are the shared
   library's only visible names. */
#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(BMOVE_STATIC)
#define BMOVE_API
#elif defined(BMOVE_BUILDING)
#define BMOVE_API __declspec(dllexport)
#else
#define BMOVE_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define BMOVE_API __attribute__((visibility("default")))
#else
#define BMOVE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Copies len bytes from src to dst and returns dst.

   The bytes move upward in whole blocks of 256 bytes, each block as 32-bit
   words with the destination brought to a multiple of 4 first, and whatever
   is left after the last whole block moves one byte at a time. Neither
   pointer needs any alignment. Every move reads its bytes before it writes
   any, so a destination at or below an overlapping source receives the bytes
   the source held before the call. A destination above an overlapping source
   does not, and callers should not pass one; even then, the memory is left
   exactly as the moves in the order above leave it, whatever wider moves the
   routine makes in their place.

   The caller guarantees that len bytes are readable at src and writable at
   dst. No byte outside those two ranges is read or written. */
BMOVE_API void* bmove(void* dst, const void* src, uint32_t len);

/* The version of the library the program runs with, as BMOVE_VERSION_NUMBER
   gives it for the header it was built with (added in 1.1.0). */
BMOVE_API unsigned bmove_version(void);

#ifdef __cplusplus
}
#endif

#endif
