#ifndef BMOVE_H
#define BMOVE_H

/* Usable from C (C99 and later) and C++ (C++11 and later). */

#include <stdint.h>

/* The version of bmove this header belongs to. */
#define BMOVE_VERSION_MAJOR 1
#define BMOVE_VERSION_MINOR 2
#define BMOVE_VERSION_PATCH 0
/* The same as one number, as bmove_version() returns it: 10203 for 1.2.3. */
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
#define BMOVE_API __attribute__((__visibility__("default")))
#else
#define BMOVE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* bmove(dst, src, len) copies len bytes from src to dst and returns dst.
   (The parameters' names are comments, so that no macro of the caller's
   can take them.)

   The result is that of these moves, made upward one after the other, each
   unit read whole before it is written: per block of 256 bytes, a byte and a
   16-bit unit where they bring the destination to a multiple of 4, 32-bit
   words, then a 16-bit unit and a byte for what is left of the block; after
   the last whole block, the rest one byte at a time. The routine makes wider
   moves wherever they leave the same bytes, and for every placement of the
   two ranges leaves exactly the bytes these moves leave. Neither pointer
   needs any alignment.

   So a destination at, below or apart from the source receives the bytes the
   source held before the call, as from memmove. A destination d bytes above
   an overlapping source does not; it receives what the moves above leave:

   - for d of 4 or more, and for any d when len is below 256, the source's
     first d bytes over and over: dst[k] = old src[k mod d];
   - for d of 1 to 3 and len of 256 or more, what the whole blocks' 16-bit
     units and words leave, each of which reads its own upper bytes before
     it writes them: dst[k] in a whole block is the old src[k - s], with s
     set by d and the byte's address mod 4,

         address mod 4    0  1  2  3
         d = 1:  s =      1  0  0  0
         d = 2:  s =      2  2  0  0
         d = 3:  s =      9  6  3  0

     (old src[k mod d] where k - s is below 0), except where the
     destination is not a multiple of 4: there a few of the first 12 bytes
     of the blocks, and with the destination 3 past a multiple of 4 and d of
     1 or 2 the last byte of each block, come from further down, as the
     narrower moves at the block's edges leave them. After the last whole
     block, the rest repeats the d bytes before it.

   That result is part of this interface and stays the same in every release
   of this major version; callers who need the source's old bytes there use
   memmove.

   The caller guarantees that len bytes are readable at src and writable at
   dst. No byte outside those two ranges is read or written. */
BMOVE_API void* bmove(void* /*dst*/, const void* /*src*/, uint32_t /*len*/);

/* The version of the library the program runs with, as BMOVE_VERSION_NUMBER
   gives it for the header it was built with (added in 1.1.0). */
BMOVE_API unsigned bmove_version(void);

#ifdef __cplusplus
}
#endif

#endif
