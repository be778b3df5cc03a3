#ifndef BMOVE_AARCH64_VARIANTS_H
#define BMOVE_AARCH64_VARIANTS_H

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

struct row_facts {
  const char* name;
  const char* feature;
  const void* chunk;
};

inline constexpr row_facts rows[] = {
#define BMOVE_VARIANT(name, feature, chunk, band, short_copy) {name, feature, &type_tag<chunk>},
#include "variants.def"
#undef BMOVE_VARIANT
};
inline constexpr std::size_t variant_count = sizeof rows / sizeof rows[0];

// The row of that name (variant_count where there is none).
constexpr std::size_t row_named(const char* name) {
  std::size_t row = 0;
  while (row < variant_count && !same_name(rows[row].name, name)) {
    ++row;
  }
  return row;
}

constexpr bool named_once(const char* name) {
  std::size_t count = 0;
  for (const row_facts& row : rows) {
    count += same_name(row.name, name) ? 1 : 0;
  }
  return count == 1;
}

// The first row with the same chunk type as row: every row is built for
// the same instruction set, so rows alike in their chunk share its copy of
// overlapping ranges.
constexpr std::size_t first_alike(std::size_t row) {
  std::size_t first = 0;
  while (rows[first].chunk != rows[row].chunk) {
    ++first;
  }
  return first;
}

// What the short copy leaves, out of line: the short copy then runs in
// the entry function alone, with its registers to itself and no copies of
// the arguments kept for the longer copies.
#define BMOVE_REST static __attribute__((noinline)) BMOVE_UNINSTRUMENTED

// The copy, with the short copy Short taking what it can first and Rest
// the rest.
template <typename Short, entry_function* Rest>
BMOVE_ALWAYS_INLINE void* copy_after_short(void* dst, const void* src, std::uint32_t len) {
  if (Short::moved(static_cast<byte*>(dst), static_cast<const byte*>(src), len)) {
    return dst;
  }
  return Rest(dst, src, len);
}

// Each row's entry function, variant_entry<row>, and its copy of overlapping
// ranges, variant_overlap<row> (overlap.h); only the first of the rows alike
// is instantiated. The constraint tells the rows' templates apart. The
// macro's arguments name types and strings: they take no parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define BMOVE_VARIANT(name, feature, chunk, band, short_copy)                                 \
  static_assert(named_once(name), "each row has a name of its own");                          \
  static_assert(feature_named(feature) != nullptr, "target_features (cpu.h) lacks " feature); \
  template <std::size_t Row>                                                                  \
  requires(Row == row_named(name)) BMOVE_OVERLAP_COPY void* variant_overlap(                  \
      byte* to, const byte* from, std::uint32_t len, std::uintptr_t distance) {               \
    return copy_above<chunk>(to, from, len, distance);                                        \
  }                                                                                           \
  template <std::size_t Row>                                                                  \
  requires(Row == row_named(name)) BMOVE_REST void* variant_rest(void* dst, const void* src,  \
                                                                 std::uint32_t len) {         \
    return copy<chunk, band, variant_overlap<first_alike(Row)>>(dst, src, len);               \
  }                                                                                           \
  template <std::size_t Row>                                                                  \
  requires(Row == row_named(name)) BMOVE_KEPT BMOVE_ENTRY void* variant_entry(                \
      void* dst, const void* src, std::uint32_t len) {                                        \
    return copy_after_short<short_copy, variant_rest<Row>>(dst, src, len);                    \
  }
#include "variants.def"
#undef BMOVE_VARIANT

struct variant {
  const char* name;
  entry_function* entry;
  processor_features needs;
};

BMOVE_KEPT inline constexpr variant variants[] = {
#define BMOVE_VARIANT(name, feature, chunk, band, short_copy) \
  {name, variant_entry<row_named(name)>, feature_named(feature)->needs},
#include "variants.def"
#undef BMOVE_VARIANT
};
// NOLINTEND(bugprone-macro-parentheses)

// The first variant that a processor offering these features runs.
BMOVE_CHOOSING const variant& best_variant(const processor_features& offers) {
  for (const variant& v : variants) {
    if (offers.cover(v.needs)) {
      return v;
    }
  }
  __builtin_trap();  // the last row needs nothing
}

}  // namespace bmove_detail

#endif
