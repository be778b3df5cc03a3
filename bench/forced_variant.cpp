// bmove's variants, built here from the routine's own table for the benchmark
// alone, so that one processor can also measure what bmove runs on processors
// of other kinds: BMOVE_BENCH_VARIANT=avx2, baseline+movsb and so on. The
// library itself never reads the environment.

#include "forced_variant.h"

#include <cstring>

#if defined(__x86_64__)
#include "bmove/x86_64/variants.h"
#endif

copy_function* forced_variant([[maybe_unused]] const char* name) {
#if defined(__x86_64__)
  const bmove_detail::processor here = bmove_detail::this_processor();
  for (const bmove_detail::variant& v : bmove_detail::variants) {
    if (std::strcmp(v.name, name) == 0 && bmove_detail::runs_here(v, here)) {
      if (v.band) {
        bmove_detail::set_movsb_threshold(
            bmove_detail::movsb_threshold_for_l1d(bmove_detail::l1d_bytes(here)));
      }
      return v.entry;
    }
  }
#endif
  return nullptr;
}

const char* variant_name([[maybe_unused]] std::size_t i) {
#if defined(__x86_64__)
  if (i < sizeof bmove_detail::variants / sizeof bmove_detail::variants[0]) {
    return bmove_detail::variants[i].name;
  }
#endif
  return nullptr;
}
