// bmove's entry points: the copy built once for each instruction set it has a
// version for, and the choice among them.

#include "bmove.h"

#include <cstdint>

#include "copy.h"
#include "implementation.h"

// On x86-64 the routine is built for AVX-512, AVX2 and the baseline, and the
// dynamic loader binds bmove to the widest the processor has (GNU ifunc).
#if defined(__x86_64__) && defined(__GNUC__) && defined(__ELF__) && !defined(BMOVE_SINGLE_TARGET)
#define BMOVE_DISPATCH 1
#endif

using bmove_detail::chunk_16;
using bmove_detail::chunk_32;
using bmove_detail::chunk_64;
using bmove_detail::copy;

#ifdef BMOVE_DISPATCH

namespace {

using bmove_function = void*(void*, const void*, std::uint32_t);

__attribute__((target("avx512f"))) void* copy_avx512(void* dst, const void* src,
                                                     std::uint32_t len) {
  return copy<chunk_64>(dst, src, len);
}

__attribute__((target("avx2"))) void* copy_avx2(void* dst, const void* src, std::uint32_t len) {
  return copy<chunk_32>(dst, src, len);
}

void* copy_baseline(void* dst, const void* src, std::uint32_t len) {
  return copy<chunk_16>(dst, src, len);
}

}  // namespace

// Chooses the version of bmove; the loader calls it while the program is
// being loaded, before the sanitizers are set up. Its C name is what the
// ifunc attribute below refers to; hidden, it stays out of every export.
extern "C" {
__attribute__((no_sanitize("address", "undefined"), visibility("hidden"))) bmove_function*
bmove_resolve() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) {
    return copy_avx512;
  }
  if (__builtin_cpu_supports("avx2")) {
    return copy_avx2;
  }
  return copy_baseline;
}
}

void* bmove(void* dst, const void* src, std::uint32_t len) __attribute__((ifunc("bmove_resolve")));

const char* bmove_implementation(void) {
  bmove_function* const chosen = bmove_resolve();
  if (chosen == copy_avx512) {
    return "avx512";
  }
  return chosen == copy_avx2 ? "avx2" : "baseline";
}

#else

// One version, for whatever the compiler targets.
#if defined(__AVX2__) || defined(__AVX512F__)
using native_chunk = chunk_32;
#else
using native_chunk = chunk_16;
#endif

void* bmove(void* dst, const void* src, std::uint32_t len) {
  return copy<native_chunk>(dst, src, len);
}

const char* bmove_implementation(void) { return "generic"; }

#endif
