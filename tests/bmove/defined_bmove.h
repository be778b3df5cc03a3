#ifndef BMOVE_TESTS_DEFINED_BMOVE_H
#define BMOVE_TESTS_DEFINED_BMOVE_H

// What the routine's tests and fuzzer hold the code against, written straight
// from what bmove must do and sharing nothing with the code under test.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace oracles {

// bmove as defined: every whole 256-byte block moved in the shape its
// destination address mod 4 gives it, then the rest byte by byte, each move
// after the one before it. A move reads its whole unit before it writes any
// of it, so where the destination lies above an overlapping source, bytes the
// call has already written are read again.
//
// Code that uses it is built with bmove_internals, whose options keep the
// byte loop from turning into a call to memmove.

// Moves of one width, one after the other.
struct Run {
  std::size_t width;  // bytes per move: 1, 2 or 4
  std::size_t count;
};

constexpr std::size_t block_size = 256;
constexpr std::size_t max_runs_per_block = 4;

// The moves of one block, by destination address mod 4, in order; the
// shorter shapes end in empty runs.
constexpr Run block_shapes[4][max_runs_per_block] = {
    /* 0 */ {{4, 64}},
    /* 1 */ {{1, 1}, {2, 1}, {4, 63}, {1, 1}},
    /* 2 */ {{2, 1}, {4, 63}, {2, 1}},
    /* 3 */ {{1, 1}, {4, 63}, {2, 1}, {1, 1}},
};

// Each shape moves one whole block, in bytes, 16-bit units and 32-bit words.
constexpr bool is_block_shape(const Run (&shape)[max_runs_per_block]) {
  std::size_t total = 0;
  for (const Run& run : shape) {
    if (run.width != 1 && run.width != 2 && run.width != 4 && run.count != 0) {
      return false;
    }
    total += run.width * run.count;
  }
  return total == block_size;
}
static_assert(is_block_shape(block_shapes[0]) && is_block_shape(block_shapes[1]) &&
              is_block_shape(block_shapes[2]) && is_block_shape(block_shapes[3]));

// Reads the unit whole into a local, then writes it.
template <typename Unit>
void move(unsigned char* to, const unsigned char* from) {
  Unit unit;
  std::memcpy(&unit, from, sizeof unit);
  std::memcpy(to, &unit, sizeof unit);
}

inline void move_unit(unsigned char* to, const unsigned char* from, std::size_t width) {
  switch (width) {
    case 1: move<std::uint8_t>(to, from); break;
    case 2: move<std::uint16_t>(to, from); break;
    default: move<std::uint32_t>(to, from); break;
  }
}

inline void* defined_bmove(void* dst, const void* src, std::uint32_t len) {
  auto* to = static_cast<unsigned char*>(dst);
  const auto* from = static_cast<const unsigned char*>(src);
  std::size_t left = len;
  for (; left >= block_size; left -= block_size) {
    for (const Run& run : block_shapes[reinterpret_cast<std::uintptr_t>(to) % 4]) {
      for (std::size_t n = 0; n < run.count; ++n) {
        move_unit(to, from, run.width);
        to += run.width, from += run.width;
      }
    }
  }
  for (; left > 0; --left) {
    move_unit(to++, from++, 1);
  }
  return dst;
}

}  // namespace oracles

#endif
