#ifndef BMOVE_X86_64_VARIANTS_H
#define BMOVE_X86_64_VARIANTS_H

// The variants of variants.def: each row's entry functions, with the band
// and without, and its copy of overlapping ranges, all built for the row's
// target; the table of them; and the choice among them for this processor.

#include <cstdint>

#include "../copy.h"
#include "../dispatch.h"
#include "../overlap.h"
#include "close_vbmi.h"
#include "cpu.h"
#include "masked_short.h"
#include "movsb_band.h"

namespace bmove_detail {

// The overlap copy is each row's own, out of line (overlap.h), shared by its
// two entry functions. The macro's arguments name types and templates: they
// take no parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define BMOVE_VARIANT(id, features, runs, chunk, overlap)                                          \
  BMOVE_OVERLAP_COPY __attribute__((target(features))) void* overlap_##id(                         \
      byte* to, const byte* from, std::uint32_t len, std::uintptr_t distance) {                    \
    return overlap(to, from, len, distance);                                                       \
  }                                                                                                \
  static BMOVE_KEPT BMOVE_ENTRY BMOVE_DISPATCH                                                     \
      __attribute__((target(features))) void* entry_##id##_movsb(void* dst, const void* src,       \
                                                                 std::uint32_t len) {              \
    return copy<chunk, movsb_band, overlap_##id>(dst, src, len);                                   \
  }                                                                                                \
  static BMOVE_KEPT BMOVE_ENTRY BMOVE_DISPATCH __attribute__((target(features))) void* entry_##id( \
      void* dst, const void* src, std::uint32_t len) {                                             \
    return copy<chunk, no_band, overlap_##id>(dst, src, len);                                      \
  }
#include "variants.def"
#undef BMOVE_VARIANT

using variant = variant_row<processor>;

BMOVE_KEPT static constexpr variant variants[] = {
#define BMOVE_VARIANT(id, features, runs, chunk, overlap)     \
  {#id "+movsb", entry_##id##_movsb, &processor::runs, true}, \
      {#id, entry_##id, &processor::runs, false},
#include "variants.def"
#undef BMOVE_VARIANT
};
// NOLINTEND(bugprone-macro-parentheses)

BMOVE_CHOOSING bool runs_here(const variant& v, const processor& p) { return p.*v.runs; }

// The variant this processor runs best: the first it runs, with the band
// where `rep movsb` is fast.
BMOVE_CHOOSING const variant& best_variant(const processor& p) {
  for (const variant& v : variants) {
    if (runs_here(v, p) && v.band == p.fast_rep_movsb) {
      return v;
    }
  }
  __builtin_trap();  // the baseline row runs everywhere
}

}  // namespace bmove_detail

#endif
