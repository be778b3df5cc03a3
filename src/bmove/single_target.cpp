// bmove built once, for whatever the compiler targets: the library on
// architectures without a folder of their own here, and the single-target
// builds of the tests and fuzzers everywhere.

#include "bmove.h"

#include <cstdint>

#include "copy.h"
#include "overlap.h"
#include "variant.h"

namespace bmove_detail {

// The widest chunk the compiler builds for anyway, as its own macros say.
#if defined(__AVX512F__)
using native_chunk = chunk_64;
#elif defined(__AVX2__)
using native_chunk = chunk_32;
#else
using native_chunk = chunk_16;
#endif

BMOVE_OVERLAP_COPY void* copy_overlap(byte* to, const byte* from, std::uint32_t len,
                                      std::uintptr_t distance) {
  return copy_above<native_chunk>(to, from, len, distance);
}

}  // namespace bmove_detail

BMOVE_ENTRY void* bmove(void* dst, const void* src, std::uint32_t len) {
  return bmove_detail::copy<bmove_detail::native_chunk, bmove_detail::no_band,
                            bmove_detail::copy_overlap>(dst, src, len);
}

BMOVE_UNINSTRUMENTED const char* bmove_variant_name(void) { return "single-target"; }

BMOVE_UNINSTRUMENTED std::uint32_t bmove_movsb_threshold(void) { return 0; }
