#ifndef BMOVE_AARCH64_NEON_SHORT_H
#define BMOVE_AARCH64_NEON_SHORT_H

// Copies of up to 128 bytes by Advanced SIMD, between ranges apart or to a
// destination at or below the source: the first and the last 16, 32 or 64
// bytes in Q registers (LDP/STP Q), all loaded before any is stored, and
// fewer than 16 bytes as two units of 8, 4 or 2 bytes or one byte. Up to 32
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

struct neon_short {
  static constexpr bool enabled = true;
  static constexpr std::size_t most = 128;

  // Whether it took the copy.
  BMOVE_ALWAYS_INLINE static bool moved(byte* to, const byte* from, std::uint32_t len) {
    if (address(to) - address(from) < len) {
      return false;
    }
    if (len <= 32) {
      if (len >= 16) {
        move_ends<chunk_16, 1>(to, from, len);
      } else {
        move_short(to, from, len);
      }
      return true;
    }
    if (len > most) {
      return false;
    }
    if (len <= 64) {
      move_ends<chunk_16, 2>(to, from, len);
    } else {
      move_ends<chunk_16, 4>(to, from, len);
    }
    return true;
  }
};

}  // namespace bmove_detail

#endif
