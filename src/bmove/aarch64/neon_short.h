#ifndef BMOVE_AARCH64_NEON_SHORT_H
#define BMOVE_AARCH64_NEON_SHORT_H

// Copies of up to 128 bytes by Advanced SIMD, between ranges apart or to a
// destination at or below the source: the first and the last 16, 32 or 64
// bytes in Q registers (LDP/STP Q), all loaded before any is stored, and
// fewer than 16 bytes as copy.h's short copies move them. Up to 32
// bytes, the most frequent, are tested first.
//
//   from: [ head: 16, 32 or 64 bytes )
//                      [ tail: as many, flush with the end ]
//         |<-------------------- len -------------------->|

#include <cstddef>
#include <cstdint>

#include "../copy.h"
#include "../units.h"

namespace bmove_detail {

// Moves Count chunks from the start and Count flush with the end, all read
// before any is written. The tail's offset is worked out in 32 bits, as the
// length came, so that nothing widens the length first; from two chunks on
// the tail is addressed from a pointer to it, so that each pair of chunks
// is one LDP or STP with a constant offset.
template <std::size_t Count>
BMOVE_ALWAYS_INLINE void move_q_ends(byte* to, const byte* from, std::uint32_t len) {
  constexpr std::uint32_t width = sizeof(chunk_16);
  const std::uint32_t tail_start = len - Count * width;
  const byte* from_tail = from + tail_start;
  byte* to_tail = to + tail_start;
  if constexpr (Count > 1) {
    // GCC would otherwise fold the tail's offset into each access, and
    // pair none of them.
    asm("" : "+r"(from_tail), "+r"(to_tail));
  }
  chunk_16 head[Count];
  chunk_16 tail[Count];
#pragma GCC unroll 4
  for (std::size_t i = 0; i < Count; ++i) {
    load(head[i], from + i * width);
    load(tail[i], from_tail + i * width);
  }
#pragma GCC unroll 4
  for (std::size_t i = 0; i < Count; ++i) {
    store(to_tail + i * width, tail[i]);
  }
#pragma GCC unroll 4
  for (std::size_t i = 0; i < Count; ++i) {
    store(to + i * width, head[i]);
  }
}

// Whether the destination lies at or below the source or apart from it:
// their distance compared with len as it came, 32 bits wide. (GCC widens
// len first, one instruction more on the way of every short copy.)
BMOVE_ALWAYS_INLINE bool at_or_below_or_apart(const byte* to, const byte* from, std::uint32_t len) {
  std::uintptr_t distance = 0;
  bool apart = false;
  asm("sub %[distance], %[to], %[from]\n\t"
      "cmp %[distance], %w[len], uxtw"
      : [distance] "=&r"(distance), "=@cchs"(apart)
      : [to] "r"(to), [from] "r"(from), [len] "r"(len));
  return apart;
}

struct neon_short {
  static constexpr std::size_t most = 128;

  // Whether it took the copy.
  BMOVE_ALWAYS_INLINE static bool moved(byte* to, const byte* from, std::uint32_t len) {
    if (!at_or_below_or_apart(to, from, len)) {
      return false;
    }
    if (len <= 32) {
      if (len >= 16) {
        move_q_ends<1>(to, from, len);
      } else {
        below_fall_through<chunk_16>::move(to, from, len);
      }
    } else if (len <= 64) {
      move_q_ends<2>(to, from, len);
    } else if (len <= most) {
      move_q_ends<4>(to, from, len);
    } else {
      return false;
    }
    return true;
  }
};

}  // namespace bmove_detail

#endif
