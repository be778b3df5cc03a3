#ifndef BMOVE_AARCH64_VARIANTS_H
#define BMOVE_AARCH64_VARIANTS_H

// The variants of variants.def: each row's entry function, what its short
// copy leaves and its copy of overlapping ranges; the table of them; and the
// choice among them for this processor.

#include <cstdint>

#include "../copy.h"
#include "../dispatch.h"
#include "../overlap.h"
#include "close_tbl.h"
#include "cpu.h"
#include "fill_stp.h"
#include "neon_short.h"
#include "sve_short.h"

namespace bmove_detail {

// The copy to a destination above an overlapping source: 1 to 3 bytes above
// it by table look-ups (close_tbl.h), from 4 on by stores of registers that
// hold the pattern (fill_stp.h).
BMOVE_ALWAYS_INLINE void* copy_above_neon(byte* to, const byte* from, std::uint32_t len,
                                          std::uintptr_t distance) {
  if (distance < widest_unit) {
    copy_close_tbl(to, from, len, distance);
  } else {
    fill_pattern_stp(to, from, len, distance);
  }
  return to;
}

// The copy, with the short copy Short taking what it can first and Rest
// the rest.
template <typename Short, entry_function* Rest>
BMOVE_ALWAYS_INLINE void* copy_after_short(void* dst, const void* src, std::uint32_t len) {
  if (Short::moved(static_cast<byte*>(dst), static_cast<const byte*>(src), len)) {
    return dst;
  }
  return Rest(dst, src, len);
}

// The overlap copy and the rest of the copy are each row's own, out of line
// (overlap.h): the short copy then runs in the entry function alone, with
// its registers to itself and no copies of the arguments kept for the
// longer copies. The macro's arguments name types and templates: they take
// no parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define BMOVE_VARIANT(id, runs, chunk, short_copy, overlap)                                 \
  BMOVE_OVERLAP_COPY void* overlap_##id(byte* to, const byte* from, std::uint32_t len,      \
                                        std::uintptr_t distance) {                          \
    return overlap(to, from, len, distance);                                                \
  }                                                                                         \
  static __attribute__((noinline))                                                          \
  BMOVE_UNINSTRUMENTED void* rest_##id(void* dst, const void* src, std::uint32_t len) {     \
    return copy<chunk, no_band, overlap_##id>(dst, src, len);                               \
  }                                                                                         \
  static BMOVE_KEPT BMOVE_ENTRY BMOVE_DISPATCH void* entry_##id(void* dst, const void* src, \
                                                                std::uint32_t len) {        \
    return copy_after_short<short_copy, rest_##id>(dst, src, len);                          \
  }
#include "variants.def"
#undef BMOVE_VARIANT

using variant = variant_row<processor>;

BMOVE_KEPT static constexpr variant variants[] = {
#define BMOVE_VARIANT(id, runs, chunk, short_copy, overlap) \
  {#id, entry_##id, &processor::runs, false},
#include "variants.def"
#undef BMOVE_VARIANT
};
// NOLINTEND(bugprone-macro-parentheses)

// The variant this processor runs best: the first it runs.
BMOVE_CHOOSING const variant& best_variant(const processor& p) {
  for (const variant& v : variants) {
    if (p.*v.runs) {
      return v;
    }
  }
  __builtin_trap();  // the neon row runs everywhere
}

}  // namespace bmove_detail

#endif
