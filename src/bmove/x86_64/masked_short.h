#ifndef BMOVE_X86_64_MASKED_SHORT_H
#define BMOVE_X86_64_MASKED_SHORT_H

// Copies shorter than the straight-through class, in the rows built for
// AVX-512 BW (those of chunk_64_vbmi): one masked load and one masked store
// of a 64-byte register, with no branch between the lengths. The bytes
// outside the mask are neither read nor written, and never fault.
//
//   from: [ len bytes )- - - - - - - - -]   loaded under the mask
//   to:   [ len bytes )- - - - - - - - -]   stored under the mask
//
// The instructions are written out, not called as intrinsics: the generic
// ladder that reaches them is built without the row's target, and a
// function of that target would not inline into it. They use zmm16, which
// needs no vzeroupper after it.

#include <cstddef>
#include <cstdint>

#include "../copy.h"
#include "../units.h"
#include "close_vbmi.h"

namespace bmove_detail {

static_assert(fall_through_min <= 64, "the mask has a lane for every byte");

template <>
struct below_fall_through<chunk_64_vbmi> {
  BMOVE_ALWAYS_INLINE static void move(byte* to, const byte* from, std::size_t len) {
    before_unseen_copy(to, from, len);
    // The mask's lowest len bits: bit len set, less one (bts, unlike a
    // shift, takes its count in any register).
    std::uint64_t mask = 0;
    asm volatile(
        "bts %[len], %[mask]\n\t"
        "dec %[mask]\n\t"
        "kmovq %[mask], %%k1\n\t"
        "vmovdqu8 (%[from]), %%zmm16%{%%k1%}%{z%}\n\t"
        "vmovdqu8 %%zmm16, (%[to])%{%%k1%}"
        : [mask] "+r"(mask)
        : [len] "r"(len), [from] "r"(from), [to] "r"(to)
        : "k1", "xmm16", "cc", "memory");
  }
};

}  // namespace bmove_detail

#endif
