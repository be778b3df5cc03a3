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

BMOVE_ALWAYS_INLINE void reference_block(byte* to, const byte* from) {
  std::uint32_t count = block_size;
  if ((address(to) & 1) != 0) {
    move_1(to, from);
    to += 1, from += 1, count -= 1;
  }
  if ((address(to) & 2) != 0) {
    move_2(to, from);
    to += 2, from += 2, count -= 2;
  }
  for (std::uint32_t words = count / 4; words > 0; --words) {
    move_4(to, from);
    to += 4, from += 4;
  }
  if ((count & 2) != 0) {
    move_2(to, from);
    to += 2, from += 2;
  }
  if ((count & 1) != 0) {
    move_1(to, from);
  }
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
