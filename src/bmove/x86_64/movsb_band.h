#ifndef BMOVE_X86_64_MOVSB_BAND_H
#define BMOVE_X86_64_MOVSB_BAND_H

// The band of `rep movsb`: on processors where it is fast, copies between
// ranges apart go to it from the movsb threshold, half the first-level data
// cache; below it, where source and destination still fit in that cache
// together, they go to the loop of chunks (docs/performance.md).

#include <cstddef>
#include <cstdint>

#include "../copy.h"
#include "../units.h"
#include "cpu.h"

namespace bmove_detail {

// Moves len bytes upward with `rep movsb`, which picks its
// own widths.
// NOLINTNEXTLINE(readability-non-const-parameter): the instruction writes through to.
BMOVE_ALWAYS_INLINE void rep_movsb(byte* to, const byte* from, std::size_t len) {
  before_unseen_copy(to, from, len);
  asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(len) : : "memory");
}

// `rep movsb` stores whole 64-byte lines from an aligned destination.
constexpr std::size_t line_bytes = 64;

// Whether the ranges of a copy of len bytes lie wholly apart. Ranges at the
// same offset in their pages, or a little apart (their loads waiting on
// stores to the same low address bits), are no exception
// (docs/performance.md, ranges at the same page offset).
BMOVE_ALWAYS_INLINE bool apart(const byte* to, const byte* from, std::size_t len) {
  return address(to) >= address(from) + len || address(from) >= address(to) + len;
}

// Copies a long range apart from its destination with `rep movsb`, its
// stores aligned to the line: the first line is read first and written last,
// over the bytes `rep movsb` wrote there.
//
//   to: [ first line  )
//       [ head )[ rep movsb, from the first line boundary to the end ... )
template <typename Chunk>
BMOVE_ALWAYS_INLINE void copy_by_rep_movsb(byte* to, const byte* from, std::size_t len) {
  constexpr std::size_t width = sizeof(Chunk);
  constexpr std::size_t count = line_bytes / width;
  Chunk first[count];
#pragma GCC unroll 16
  for (std::size_t i = 0; i < count; ++i) {
    load(first[i], from + i * width);
  }
  const std::size_t head = line_bytes - address(to) % line_bytes;
  rep_movsb(to + head, from + head, len - head);
#pragma GCC unroll 16
  for (std::size_t i = 0; i < count; ++i) {
    store(to + i * width, first[i]);
  }
}

// Where the first-level data cache's size is unknown, it is taken to be this.
constexpr std::uint32_t assumed_l1d_bytes = 32 << 10;
constexpr std::uint32_t smallest_l1d_bytes = 16 << 10;
constexpr std::uint32_t largest_l1d_bytes = 256 << 10;

// The movsb threshold for a first-level data cache of l1d bytes (0: unknown).
BMOVE_CHOOSING constexpr std::uint32_t movsb_threshold_for_l1d(std::uint64_t l1d) {
  std::uint64_t bytes = l1d == 0 ? assumed_l1d_bytes : l1d;
  bytes = bytes < smallest_l1d_bytes ? smallest_l1d_bytes : bytes;
  bytes = bytes > largest_l1d_bytes ? largest_l1d_bytes : bytes;
  return static_cast<std::uint32_t>(bytes / 2);
}

// The movsb threshold in force, set with the variant when the library is
// loaded (dispatch.cpp), before any copy can reach the band. A build for the
// tests may fix it (BMOVE_MOVSB_THRESHOLD) so that short copies reach the
// band. Any value leaves the same bytes; it is read and written atomically
// all the same, as threads that choose at once each store it.
#ifdef BMOVE_MOVSB_THRESHOLD
inline std::uint32_t current_movsb_threshold = BMOVE_MOVSB_THRESHOLD;
#else
inline std::uint32_t current_movsb_threshold = movsb_threshold_for_l1d(0);
#endif

BMOVE_ALWAYS_INLINE std::size_t movsb_threshold() {
  return __atomic_load_n(&current_movsb_threshold, __ATOMIC_RELAXED);
}

BMOVE_CHOOSING void set_movsb_threshold(std::uint32_t threshold) {
  __atomic_store_n(&current_movsb_threshold, threshold, __ATOMIC_RELAXED);
}

// The variants with the band: a long copy between ranges apart goes to
// `rep movsb` from the movsb threshold on.
struct movsb_band {
  static constexpr bool enabled = true;

  // Copies the range with `rep movsb` where the band takes it; says what it
  // did.
  template <typename Chunk>
  BMOVE_ALWAYS_INLINE static band_copy copied(byte* to, const byte* from, std::size_t len) {
    if (len >= movsb_threshold() && apart(to, from, len)) {
      copy_by_rep_movsb<Chunk>(to, from, len);
      return band_copy::taken;
    }
    return band_copy::left;
  }
};

}  // namespace bmove_detail

#endif
