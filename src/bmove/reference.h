#ifndef BMOVE_REFERENCE_H
#define BMOVE_REFERENCE_H

// bmove in its defining order, one move after the other: each 256-byte block
// as a byte and a 16-bit unit that bring the destination to a multiple of 4,
// its 32-bit words, then a 16-bit unit and a byte for what is left of the
// block; after the last whole block, the rest one byte at a time.
//
// By destination address mod 4, every block of a call has the same shape:
//   0: 64 words
//   1: byte, 16-bit unit, 63 words, byte
//   2: 16-bit unit, 63 words, 16-bit unit
//   3: byte, 63 words, 16-bit unit, byte
//
// It is the definition the tests and fuzzers hold every variant against:
// the variants must leave exactly the bytes it leaves, and none of them
// calls it.

#include <cstdint>

#include "units.h"

namespace bmove_detail {

constexpr std::uint32_t block_size = 256;

// Calls units.move(offset, width) for each unit of a block, in order, for a
// destination misalignment bytes past a word: the block's shape, for the
// reference below and for the tables that are worked out from it.
template <typename Units>
BMOVE_ALWAYS_INLINE constexpr void for_each_unit(std::uintptr_t misalignment, Units& units) {
  std::uint32_t at = 0;
  if ((misalignment & 1) != 0) {
    units.move(at, 1);
    at += 1;
  }
  if (((misalignment + at) & 2) != 0) {
    units.move(at, 2);
    at += 2;
  }
  for (; block_size - at >= 4; at += 4) {
    units.move(at, 4);
  }
  if (((block_size - at) & 2) != 0) {
    units.move(at, 2);
    at += 2;
  }
  if (((block_size - at) & 1) != 0) {
    units.move(at, 1);
  }
}

// The units of one block moved between memory.
struct block_moves {
  byte* to;
  const byte* from;

  BMOVE_ALWAYS_INLINE void move(std::uint32_t offset, std::uint32_t width) const {
    if (width == 1) {
      move_1(to + offset, from + offset);
    } else if (width == 2) {
      move_2(to + offset, from + offset);
    } else {
      move_4(to + offset, from + offset);
    }
  }
};

BMOVE_ALWAYS_INLINE void reference_block(byte* to, const byte* from) {
  block_moves moves{to, from};
  for_each_unit(address(to) % 4, moves);
}

BMOVE_ALWAYS_INLINE void* reference(void* dst, const void* src, std::uint32_t len) {
  byte* to = static_cast<byte*>(dst);
  const byte* from = static_cast<const byte*>(src);
  for (; len > block_size - 1; len -= block_size, to += block_size, from += block_size) {
    reference_block(to, from);
  }
  for (; len > 0; --len, ++to, ++from) {
    move_1(to, from);
  }
  return dst;
}

}  // namespace bmove_detail

// The reference under its own name, for the tests, fuzzers and benchmarks.
inline void* bmove_reference(void* dst, const void* src, std::uint32_t len) {
  return bmove_detail::reference(dst, src, len);
}

#endif
