#ifndef BMOVE_TESTS_ORACLE_H
#define BMOVE_TESTS_ORACLE_H

/* bmove as defined, for the tests to hold the library against: written from
   what bmove must do and sharing nothing with the library's code. C99 that
   compiles as C++ too, header only, so that a check stays one C file.

     oracle_bmove(dst, src, len)      the moves in their defining order
     oracle_old_bytes(dst, src, len)  the bytes the source held before the
                                      call: what a destination apart from the
                                      source, at it or below it receives
     oracle_fill(bytes, size, seed)   bytes that do not repeat at any distance
                                      the tests use

   Both copies return dst, as bmove does. oracle_bmove works at the addresses
   it is given, for the blocks' shapes follow the destination's address: a
   model of a call must put its destination at the same address mod 4. */

#include <stddef.h>
#include <stdint.h>

enum { oracle_block_size = 256 };

/* One move of width bytes (1, 2 or 4): the whole unit read, then written. */
static inline void oracle_move(unsigned char* to, const unsigned char* from, unsigned width) {
  unsigned char unit[4];
  unsigned i;
  for (i = 0; i < width && i < sizeof unit; ++i) {
    unit[i] = from[i];
  }
  for (i = 0; i < width && i < sizeof unit; ++i) {
    to[i] = unit[i];
  }
}

/* Every whole block moved in the shape the destination's address mod 4 gives
   it, then the rest byte by byte, each move after the one before it. Where
   the destination lies above an overlapping source, a move reads bytes that
   the moves before it wrote.

     dst mod 4   the moves of one block, in order
     0           64 words
     1           byte, 16-bit unit, 63 words, byte
     2           16-bit unit, 63 words, 16-bit unit
     3           byte, 63 words, 16-bit unit, byte */
static inline void* oracle_bmove(void* dst, const void* src, uint32_t len) {
  /* Each shape as runs of moves of one width; shorter ones end in empty runs. */
  static const struct {
    unsigned char width, count;
  } shapes[4][4] = {
      {{4, 64}},
      {{1, 1}, {2, 1}, {4, 63}, {1, 1}},
      {{2, 1}, {4, 63}, {2, 1}},
      {{1, 1}, {4, 63}, {2, 1}, {1, 1}},
  };
  unsigned char* to = (unsigned char*)dst;
  const unsigned char* from = (const unsigned char*)src;
  unsigned run, n;
  for (; len >= oracle_block_size; len -= oracle_block_size) {
    const uintptr_t shape = (uintptr_t)to % 4;
    for (run = 0; run < 4; ++run) {
      for (n = 0; n < shapes[shape][run].count; ++n) {
        oracle_move(to, from, shapes[shape][run].width);
        to += shapes[shape][run].width, from += shapes[shape][run].width;
      }
    }
  }
  for (; len > 0; --len) {
    oracle_move(to++, from++, 1);
  }
  return dst;
}

/* Byte by byte, away from the end the destination would overwrite first. */
static inline void* oracle_old_bytes(void* dst, const void* src, uint32_t len) {
  unsigned char* to = (unsigned char*)dst;
  const unsigned char* from = (const unsigned char*)src;
  uint32_t i;
  if ((uintptr_t)to <= (uintptr_t)from) {
    for (i = 0; i < len; ++i) {
      to[i] = from[i];
    }
  } else {
    for (i = len; i > 0; --i) {
      to[i - 1] = from[i - 1];
    }
  }
  return dst;
}

/* An xorshift stream from seed (not 0): a byte taken from the wrong place,
   or read after it was overwritten, differs. */
static inline void oracle_fill(unsigned char* bytes, size_t size, uint32_t seed) {
  uint32_t state = seed;
  size_t i;
  for (i = 0; i < size; ++i) {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    bytes[i] = (unsigned char)(state >> 24);
  }
}

#endif
