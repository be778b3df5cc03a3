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

struct sve_short {
  // Whether it took the copy: len bytes to a destination at or below the
  // source or apart from it, at most two vector lengths (which a thread may
  // change: read at each call). The second predicate's flags tell whether
  // len is past two vector lengths (its last lane taken); the distance is
  // compared with len as it came, 32 bits wide, as the predicates take it.
  BMOVE_ALWAYS_INLINE static bool moved(byte* to, const byte* from, std::uint32_t len) {
    asm goto(
        ".arch_extension sve\n\t"
        "cntb x16\n\t"
        "whilelo p1.b, w16, %w[len]\n\t"
        "b.cc %l[longer]\n\t"
        "sub x17, %[to], %[from]\n\t"
        "cmp x17, %w[len], uxtw\n\t"
        "b.lo %l[longer]\n\t"
        "whilelo p0.b, wzr, %w[len]\n\t"
        "ld1b {z0.b}, p0/z, [%[from]]\n\t"
        "ld1b {z1.b}, p1/z, [%[from], #1, mul vl]\n\t"
        "st1b {z0.b}, p0, [%[to]]\n\t"
        "st1b {z1.b}, p1, [%[to], #1, mul vl]"
        :
        : [to] "r"(to), [from] "r"(from), [len] "r"(len)
        : "x16", "x17", "p0", "p1", "z0", "z1", "cc", "memory"
        : longer);
    return true;
  // cppcheck does not see the assembly's branches to it.
  // cppcheck-suppress unusedLabel
  longer:
    return false;
  }
};

}  // namespace bmove_detail

#endif
