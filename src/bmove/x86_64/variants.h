#ifndef BMOVE_X86_64_VARIANTS_H
#define BMOVE_X86_64_VARIANTS_H

// The copy built once for each instruction set (one entry function each, with
// and without the band of `rep movsb`), the table of variants in
// variants.def, and the choice among them for this processor.

#include <cstddef>
#include <cstdint>

#include "../copy.h"
#include "../overlap.h"
#include "close_vbmi.h"
#include "cpu.h"
#include "movsb_band.h"

namespace bmove_detail {

using copy_function = void*(void*, const void*, std::uint32_t);

// Each instruction set's entry function, for the table, and the copy of
// overlapping ranges it keeps out of line, built for the same set.

#define BMOVE_AVX512 __attribute__((target("avx512f")))

BMOVE_OVERLAP_COPY BMOVE_AVX512 void* copy_avx512_overlap(byte* to, const byte* from,
                                                          std::uint32_t len,
                                                          std::uintptr_t distance) {
  return copy_above<chunk_64>(to, from, len, distance);
}

template <typename Band>
BMOVE_KEPT BMOVE_ENTRY BMOVE_AVX512 void* copy_avx512(void* dst, const void* src,
                                                      std::uint32_t len) {
  return copy<chunk_64, Band, copy_avx512_overlap>(dst, src, len);
}

// As avx512, but for a destination 1 to 3 bytes above the source, from a
// block on: one permute a line (close_vbmi.h).
BMOVE_OVERLAP_COPY BMOVE_AVX512VBMI void* copy_avx512vbmi_overlap(byte* to, const byte* from,
                                                                  std::uint32_t len,
                                                                  std::uintptr_t distance) {
  if (distance < widest_unit && len >= block_size) {
    copy_close_by_permute(to, len, distance);
    return to;
  }
  return copy_above<chunk_64>(to, from, len, distance);
}

template <typename Band>
BMOVE_KEPT BMOVE_ENTRY BMOVE_AVX512 void* copy_avx512vbmi(void* dst, const void* src,
                                                          std::uint32_t len) {
  return copy<chunk_64, Band, copy_avx512vbmi_overlap>(dst, src, len);
}

#define BMOVE_AVX2 __attribute__((target("avx2")))

BMOVE_OVERLAP_COPY BMOVE_AVX2 void* copy_avx2_overlap(byte* to, const byte* from, std::uint32_t len,
                                                      std::uintptr_t distance) {
  return copy_above<chunk_32>(to, from, len, distance);
}

template <typename Band>
BMOVE_KEPT BMOVE_ENTRY BMOVE_AVX2 void* copy_avx2(void* dst, const void* src, std::uint32_t len) {
  return copy<chunk_32, Band, copy_avx2_overlap>(dst, src, len);
}

BMOVE_OVERLAP_COPY void* copy_baseline_overlap(byte* to, const byte* from, std::uint32_t len,
                                               std::uintptr_t distance) {
  return copy_above<chunk_16>(to, from, len, distance);
}

template <typename Band>
BMOVE_KEPT BMOVE_ENTRY void* copy_baseline(void* dst, const void* src, std::uint32_t len) {
  return copy<chunk_16, Band, copy_baseline_overlap>(dst, src, len);
}

struct variant {
  const char* name;
  copy_function* entry;
  instruction_set needs;
  bool band;
};

// The macro's arguments name a template, an enumerator and a type: they take
// no parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
BMOVE_KEPT inline constexpr variant variants[] = {
#define BMOVE_VARIANT(name, entry, needs, band) \
  {name, entry<band>, instruction_set::needs, band::enabled},
#include "variants.def"
#undef BMOVE_VARIANT
};
// NOLINTEND(bugprone-macro-parentheses)
inline constexpr std::size_t variant_count = sizeof variants / sizeof variants[0];

// Whether this processor, under this operating system, runs v.
BMOVE_CHOOSING bool runs_here(const variant& v) { return v.needs <= widest_instruction_set(); }

// The variant this processor runs best, with its movsb threshold set.
BMOVE_CHOOSING const variant& best_variant() {
  const instruction_set widest = widest_instruction_set();
  const bool band = string_move_is_fast();
  if (band) {
    set_movsb_threshold();
  }
  for (const variant& v : variants) {
    if (v.needs <= widest && v.band == band) {
      return v;
    }
  }
  __builtin_trap();  // the baseline rows run everywhere
}

}  // namespace bmove_detail

#endif
