#ifndef BMOVE_AARCH64_SVE_SHORT_H
#define BMOVE_AARCH64_SVE_SHORT_H

// Copies of up to two vector lengths by SVE, between ranges apart or to a
// destination at or below the source: two predicates whose lanes stop at
// len, both vectors loaded, then both stored. Nothing past either range is
// read or written, and every byte is read before any is written.
//
//   from: [ vector 0, p0 = lanes below len )[ vector 1, p1 = lanes below len - VL )
//         |<-------------------- len -------------------->|
//
// The instructions beyond the baseline are in assembly, each with the
// extension named, so that the variant builds with either compiler for the
// processors without SVE too.

#include <cstddef>
#include <cstdint>

#include "../units.h"

namespace bmove_detail {

// The vector length in bytes (16 to 256), which a thread may change.
BMOVE_ALWAYS_INLINE std::size_t sve_vector_bytes() {
  std::size_t bytes = 0;
  asm(".arch_extension sve\n\tcntb %0" : "=r"(bytes));
  return bytes;
}

struct sve_short {
  // Whether it took the copy: len bytes to a destination at or below the
  // source or apart from it, at most two vector lengths. The predicates
  // compare len as it came, 32 bits wide.
  BMOVE_ALWAYS_INLINE static bool moved(byte* to, const byte* from, std::uint32_t len) {
    const std::size_t vector = sve_vector_bytes();
    if (len > 2 * vector || address(to) - address(from) < len) {
      return false;
    }
    asm volatile(
        ".arch_extension sve\n\t"
        "whilelo p0.b, wzr, %w[len]\n\t"
        "whilelo p1.b, %w[vector], %w[len]\n\t"
        "ld1b {z0.b}, p0/z, [%[from]]\n\t"
        "ld1b {z1.b}, p1/z, [%[from], #1, mul vl]\n\t"
        "st1b {z0.b}, p0, [%[to]]\n\t"
        "st1b {z1.b}, p1, [%[to], #1, mul vl]"
        :
        : [to] "r"(to), [from] "r"(from), [len] "r"(len), [vector] "r"(vector)
        : "p0", "p1", "z0", "z1", "memory");
    return true;
  }
};

}  // namespace bmove_detail

#endif
