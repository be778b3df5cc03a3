#ifndef BMOVE_X86_64_VARIANTS_H
#define BMOVE_X86_64_VARIANTS_H

// The variants of variants.def, each row's entry function and copy of
// overlapping ranges built from it, and the choice among them for this
// processor.

#include <cstddef>
#include <cstdint>

#include "../copy.h"
#include "../overlap.h"
#include "cpu.h"
#define BMOVE_VARIANT_HEADERS
#include "variants.def"
#undef BMOVE_VARIANT_HEADERS

namespace bmove_detail {

// One address per type, to tell the rows' chunk types apart at compile time.
template <typename Type>
inline constexpr char type_tag = 0;

// What the compiler needs to know of each row to build its functions.
struct row_facts {
  const char* name;
  const char* target;
  const void* chunk;
};

inline constexpr row_facts rows[] = {
#define BMOVE_VARIANT(name, features, chunk, band) {name, features, &type_tag<chunk>},
#include "variants.def"
#undef BMOVE_VARIANT
};
inline constexpr std::size_t variant_count = sizeof rows / sizeof rows[0];

constexpr bool same_text(const char* a, const char* b) {
  for (; *a == *b; ++a, ++b) {
    if (*a == '\0') {
      return true;
    }
  }
  return false;
}

// The row of that name (variant_count where there is none).
constexpr std::size_t row_named(const char* name) {
  std::size_t row = 0;
  while (row < variant_count && !same_text(rows[row].name, name)) {
    ++row;
  }
  return row;
}

constexpr bool named_once(const char* name) {
  std::size_t count = 0;
  for (const row_facts& row : rows) {
    count += same_text(row.name, name) ? 1 : 0;
  }
  return count == 1;
}

// The first row built for the same target and chunk type as row: rows that
// differ in their band alone share its copy of overlapping ranges.
constexpr std::size_t first_alike(std::size_t row) {
  std::size_t first = 0;
  while (!same_text(rows[first].target, rows[row].target) || rows[first].chunk != rows[row].chunk) {
    ++first;
  }
  return first;
}

// Each row's entry function, variant_entry<row>, and its copy of overlapping
// ranges, variant_overlap<row>, both built for the row's target. The overlap
// copy is the entry's own, out of line (overlap.h); only the first of the
// rows alike is instantiated. The constraint tells the rows' templates apart.
// The macro's arguments name a type, a template and attribute strings: they
// take no parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define BMOVE_VARIANT(name, features, chunk, band)                                                \
  static_assert(named_once(name), "each row has a name of its own");                              \
  static_assert(target_known(features), "target_features (cpu.h) lacks one of " features);        \
  template <std::size_t Row>                                                                      \
  requires(Row == row_named(name)) BMOVE_OVERLAP_COPY __attribute__((target(features))) void*     \
  variant_overlap(byte* to, const byte* from, std::uint32_t len, std::uintptr_t distance) {       \
    return copy_above<chunk>(to, from, len, distance);                                            \
  }                                                                                               \
  template <std::size_t Row>                                                                      \
  requires(Row == row_named(name)) BMOVE_KEPT BMOVE_ENTRY __attribute__((target(features))) void* \
  variant_entry(void* dst, const void* src, std::uint32_t len) {                                  \
    return copy<chunk, band, variant_overlap<first_alike(Row)>>(dst, src, len);                   \
  }
#include "variants.def"
#undef BMOVE_VARIANT

struct variant {
  const char* name;
  entry_function* entry;
  processor_features needs;
  bool band;
};

BMOVE_KEPT inline constexpr variant variants[] = {
#define BMOVE_VARIANT(name, features, chunk, band) \
  {name, variant_entry<row_named(name)>, target_needs(features), band::enabled},
#include "variants.def"
#undef BMOVE_VARIANT
};
// NOLINTEND(bugprone-macro-parentheses)

// Whether this processor, under this operating system, runs v.
BMOVE_CHOOSING bool runs_here(const variant& v) { return this_processor().cover(v.needs); }

// The variant this processor runs best. It reads leaves 0, 1 and 7 of CPUID
// once each, and writes nothing: in a virtual machine every CPUID costs a
// trip to the hypervisor, and the first write to the library's data a page.
BMOVE_CHOOSING const variant& best_variant() {
  const processor_features offers = this_processor();
  const bool band = string_move_is_fast(offers);
  for (const variant& v : variants) {
    if (offers.cover(v.needs) && v.band == band) {
      return v;
    }
  }
  __builtin_trap();  // the baseline rows run everywhere
}

}  // namespace bmove_detail

#endif
