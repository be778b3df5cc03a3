#ifndef BMOVE_TESTS_PROCESSOR_H
#define BMOVE_TESTS_PROCESSOR_H

// What this processor and operating system support, worked out here apart
// from the library, so that the tests check the library's choice of variant
// rather than repeat it.

#include <string>

#if defined(__x86_64__)
#include <cpuid.h>

#include <cstdint>
#endif

namespace processor {

#if defined(__x86_64__)
struct leaf {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
};

inline leaf cpuid(unsigned number) {
  leaf r;
  if (__get_cpuid_count(number, 0, &r.eax, &r.ebx, &r.ecx, &r.edx) == 0) {
    return leaf{};
  }
  return r;
}

// XCR0: the register state the operating system saves for each thread.
inline std::uint64_t xcr0() {
  if ((cpuid(1).ecx & bit_OSXSAVE) == 0) {
    return 0;
  }
  unsigned low = 0;
  unsigned high = 0;
  asm("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (std::uint64_t{high} << 32) | low;
}

inline bool has_avx2() {
  const std::uint64_t sse_and_avx_state = (1U << 1) | (1U << 2);
  return (cpuid(1).ecx & bit_AVX) != 0 && (cpuid(7).ebx & bit_AVX2) != 0 &&
         (xcr0() & sse_and_avx_state) == sse_and_avx_state;
}

inline bool has_avx512f() {
  const std::uint64_t opmask_and_zmm_state = (1U << 5) | (1U << 6) | (1U << 7);
  return has_avx2() && (cpuid(7).ebx & bit_AVX512F) != 0 &&
         (xcr0() & opmask_and_zmm_state) == opmask_and_zmm_state;
}

// ERMS and FSRM: the string move is fast for short and long copies alike.
inline bool has_fast_string_move() {
  const unsigned erms = 1U << 9;  // leaf 7, EBX
  const unsigned fsrm = 1U << 4;  // leaf 7, EDX
  const leaf features = cpuid(7);
  return (features.ebx & erms) != 0 && (features.edx & fsrm) != 0;
}
#endif

// The variant bmove must run here: the widest instruction set the processor
// and the operating system support, with the string-move band if and only if
// the string move is fast.
inline std::string best_variant() {
#if defined(__x86_64__)
  const std::string set = has_avx512f() ? "avx512" : has_avx2() ? "avx2" : "baseline";
  return has_fast_string_move() ? set + "+movsb" : set;
#else
  return "single-target";
#endif
}

// Whether this processor runs the variant of that name.
inline bool runs(std::string variant) {
#if defined(__x86_64__)
  const std::string band = "+movsb";
  if (variant.ends_with(band)) {
    variant.resize(variant.size() - band.size());  // the string move runs on every x86-64 processor
  }
  if (variant == "avx512") {
    return has_avx512f();
  }
  if (variant == "avx2") {
    return has_avx2();
  }
  return variant == "baseline" || variant == "single-target";
#else
  return variant == "single-target";
#endif
}

}  // namespace processor

#endif
