#ifndef BMOVE_X86_64_STRING_MOVE_H
#define BMOVE_X86_64_STRING_MOVE_H

// The string-move band: on processors whose string move is fast, copies
// between ranges apart go to it from a length set by the first-level data
// cache. Below about half of that cache, where source and destination still
// fit in it together, the loop of chunks is faster.

#include <cstddef>
#include <cstdint>

#include "../units.h"
#include "cpu.h"

namespace bmove_detail {

// Where the first-level data cache's size is unknown, it is taken to be this.
constexpr std::uint32_t assumed_l1d_bytes = 32 << 10;
constexpr std::uint32_t smallest_l1d_bytes = 16 << 10;
constexpr std::uint32_t largest_l1d_bytes = 256 << 10;

// The length from which the band takes a copy. It is set when the variant is
// chosen, before any copy runs through a variant with the band; any value
// leaves the same bytes, so a call that saw an older one would only run at
// another speed. It is read and written atomically all the same.
inline std::uint32_t string_move_from = assumed_l1d_bytes / 2;

struct string_move_band {
  static constexpr bool enabled = true;
  BMOVE_ALWAYS_INLINE static std::size_t threshold() {
    return __atomic_load_n(&string_move_from, __ATOMIC_RELAXED);
  }
};

// The band's length for a first-level data cache of l1d bytes (0: unknown).
BMOVE_CHOOSING std::uint32_t string_move_threshold(std::uint64_t l1d) {
  std::uint64_t bytes = l1d == 0 ? assumed_l1d_bytes : l1d;
  bytes = bytes < smallest_l1d_bytes ? smallest_l1d_bytes : bytes;
  bytes = bytes > largest_l1d_bytes ? largest_l1d_bytes : bytes;
  return static_cast<std::uint32_t>(bytes / 2);
}

// Sets the band's length for this processor. A build for the tests may fix
// it (BMOVE_MOVSB_FROM) so that short copies reach the band.
BMOVE_CHOOSING void set_string_move_threshold() {
#ifdef BMOVE_MOVSB_FROM
  const std::uint32_t from = BMOVE_MOVSB_FROM;
#else
  const std::uint32_t from = string_move_threshold(l1d_bytes());
#endif
  __atomic_store_n(&string_move_from, from, __ATOMIC_RELAXED);
}

}  // namespace bmove_detail

#endif
