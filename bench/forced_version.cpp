// bmove's plain versions (no string-move band), built here from the routine's
// own code for the benchmark alone, so that one processor can also measure
// what the loader picks on processors without a fast string move:
// BMOVE_BENCH_VERSION=avx512, avx2 or baseline. The library itself never
// reads the environment.

#include "forced_version.h"

#include <cstring>

#include "bmove/copy.h"

namespace {

using bmove_detail::copy;

__attribute__((target("avx512f"), aligned(64))) void* plain_avx512(void* dst, const void* src,
                                                                   std::uint32_t len) {
  return copy<bmove_detail::chunk_64>(dst, src, len);
}

__attribute__((target("avx2"), aligned(64))) void* plain_avx2(void* dst, const void* src,
                                                              std::uint32_t len) {
  return copy<bmove_detail::chunk_32>(dst, src, len);
}

__attribute__((aligned(64))) void* plain_baseline(void* dst, const void* src, std::uint32_t len) {
  return copy<bmove_detail::chunk_16>(dst, src, len);
}

}  // namespace

copy_function* forced_version(const char* name) {
  __builtin_cpu_init();
  struct named {
    const char* name;
    copy_function* function;
    bool runs_here;
  };
  const named versions[] = {{"avx512", plain_avx512, __builtin_cpu_supports("avx512f") != 0},
                            {"avx2", plain_avx2, __builtin_cpu_supports("avx2") != 0},
                            {"baseline", plain_baseline, true}};
  for (const named& v : versions) {
    if (std::strcmp(v.name, name) == 0) {
      return v.runs_here ? v.function : nullptr;
    }
  }
  return nullptr;
}
