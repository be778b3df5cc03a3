#ifndef BMOVE_X86_64_VARIANTS_H
#define BMOVE_X86_64_VARIANTS_H

// The copy built once for each instruction set (one entry function each, with
// and without the string-move band), the table of variants in variants.def,
// and the choice among them for this processor.

#include <cstddef>
#include <cstdint>

#include "../copy.h"
#include "cpu.h"
#include "string_move.h"

// Each entry starts on a cache line of its own, so that the timing of short
// copies does not depend on where the linker places it.
#define BMOVE_ENTRY __attribute__((aligned(64)))

namespace bmove_detail {

using copy_function = void*(void*, const void*, std::uint32_t);

template <typename Band>
BMOVE_ENTRY __attribute__((target("avx512f"))) void* copy_avx512(void* dst, const void* src,
                                                                 std::uint32_t len) {
  return copy<chunk_64, Band>(dst, src, len);
}

template <typename Band>
BMOVE_ENTRY __attribute__((target("avx2"))) void* copy_avx2(void* dst, const void* src,
                                                            std::uint32_t len) {
  return copy<chunk_32, Band>(dst, src, len);
}

template <typename Band>
BMOVE_ENTRY void* copy_baseline(void* dst, const void* src, std::uint32_t len) {
  return copy<chunk_16, Band>(dst, src, len);
}

struct variant {
  const char* name;
  copy_function* entry;
  instruction_set needs;
  bool band;
};

inline constexpr variant variants[] = {
#define BMOVE_VARIANT(name, entry, needs, band) \
  {name, entry<band>, instruction_set::needs, band::enabled},
#include "variants.def"
#undef BMOVE_VARIANT
};
inline constexpr std::size_t variant_count = sizeof variants / sizeof variants[0];

// Whether this processor, under this operating system, runs v.
BMOVE_CHOOSING bool runs_here(const variant& v) { return v.needs <= widest_instruction_set(); }

// The variant this processor runs best, with its band's length set.
BMOVE_CHOOSING const variant& best_variant() {
  const instruction_set widest = widest_instruction_set();
  const bool band = string_move_is_fast();
  if (band) {
    set_string_move_threshold();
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
