#ifndef BMOVE_TESTS_PROCESSOR_H
#define BMOVE_TESTS_PROCESSOR_H

/* What this processor and operating system support, worked out here apart
   from the library, so that the tests check the library's choice of variant
   rather than repeat it. C99 that compiles as C++ too, header only.

     processor_best_variant()  the variant bmove must run here
     processor_runs(name)      whether this processor runs that variant */

#include <string.h>

#if defined(__x86_64__)
#include <cpuid.h>
#include <stdint.h>

struct processor_leaf {
  unsigned eax, ebx, ecx, edx;
};

/* Zeros for a leaf the processor does not have. */
static inline struct processor_leaf processor_cpuid(unsigned number) {
  struct processor_leaf leaf = {0, 0, 0, 0};
  (void)__get_cpuid_count(number, 0, &leaf.eax, &leaf.ebx, &leaf.ecx, &leaf.edx);
  return leaf;
}

/* XCR0: the register state the operating system saves for each thread. */
static inline uint64_t processor_xcr0(void) {
  unsigned low = 0, high = 0;
  if ((processor_cpuid(1).ecx & bit_OSXSAVE) == 0) {
    return 0;
  }
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return ((uint64_t)high << 32) | low;
}

static inline int processor_has_avx2(void) {
  const uint64_t sse_and_avx_state = (1u << 1) | (1u << 2);
  return (processor_cpuid(1).ecx & bit_AVX) != 0 && (processor_cpuid(7).ebx & bit_AVX2) != 0 &&
         (processor_xcr0() & sse_and_avx_state) == sse_and_avx_state;
}

static inline int processor_has_avx512f(void) {
  const uint64_t opmask_and_zmm_state = (1u << 5) | (1u << 6) | (1u << 7);
  return processor_has_avx2() && (processor_cpuid(7).ebx & bit_AVX512F) != 0 &&
         (processor_xcr0() & opmask_and_zmm_state) == opmask_and_zmm_state;
}

/* AVX-512 VBMI, with the byte-wise masked moves of AVX-512 BW beside it. */
static inline int processor_has_avx512vbmi(void) {
  return processor_has_avx512f() && (processor_cpuid(7).ebx & bit_AVX512BW) != 0 &&
         (processor_cpuid(7).ecx & bit_AVX512VBMI) != 0;
}

/* ERMS and FSRM: the string move is fast for short and long copies alike. */
static inline int processor_has_fast_string_move(void) {
  const unsigned erms = 1u << 9; /* leaf 7, EBX */
  const unsigned fsrm = 1u << 4; /* leaf 7, EDX */
  const struct processor_leaf features = processor_cpuid(7);
  return (features.ebx & erms) != 0 && (features.edx & fsrm) != 0;
}
#elif defined(__aarch64__) && defined(__linux__)
#include <sys/auxv.h>

/* SVE, as the kernel reports it (HWCAP_SVE). */
static inline int processor_has_sve(void) { return (getauxval(AT_HWCAP) & (1ul << 22)) != 0; }
#endif

/* The variants, in bmove's order of preference, each with whether this
   processor and operating system run it and whether it has the band. */
struct processor_variant {
  const char* name;
  int (*runs)(void);
  int band;
};

static inline int processor_runs_anything(void) { return 1; }

static inline const struct processor_variant* processor_variants(size_t* count) {
#if defined(__x86_64__)
  static const struct processor_variant variants[] = {
      {"avx512vbmi+movsb", processor_has_avx512vbmi, 1},
      {"avx512vbmi", processor_has_avx512vbmi, 0},
      {"avx512+movsb", processor_has_avx512f, 1},
      {"avx512", processor_has_avx512f, 0},
      {"avx2+movsb", processor_has_avx2, 1},
      {"avx2", processor_has_avx2, 0},
      {"baseline+movsb", processor_runs_anything, 1}, /* every x86-64 processor */
      {"baseline", processor_runs_anything, 0},
      {"single-target", processor_runs_anything, 0},
  };
#elif defined(__aarch64__) && defined(__linux__)
  static const struct processor_variant variants[] = {
      {"sve", processor_has_sve, 0},
      {"neon", processor_runs_anything, 0}, /* every AArch64 processor */
      {"single-target", processor_runs_anything, 0},
  };
#else
  static const struct processor_variant variants[] = {
      {"single-target", processor_runs_anything, 0}};
#endif
  *count = sizeof variants / sizeof variants[0];
  return variants;
}

/* Whether the string move is fast: on x86-64, ERMS and FSRM. */
static inline int processor_band_pays(void) {
#if defined(__x86_64__)
  return processor_has_fast_string_move();
#else
  return 0;
#endif
}

/* The variant bmove must run here: the first the processor and the
   operating system run, with the band if and only if the string move is
   fast. */
static inline const char* processor_best_variant(void) {
  size_t count = 0;
  const struct processor_variant* variants = processor_variants(&count);
  size_t i = 0;
  for (i = 0; i + 1 < count; ++i) {
    if (variants[i].runs() && variants[i].band == processor_band_pays()) {
      return variants[i].name;
    }
  }
  return variants[count - 1].name;
}

/* Whether this processor runs the variant of that name. */
static inline int processor_runs(const char* variant) {
  size_t count = 0;
  const struct processor_variant* variants = processor_variants(&count);
  size_t i = 0;
  for (i = 0; i < count; ++i) {
    if (strcmp(variants[i].name, variant) == 0) {
      return variants[i].runs();
    }
  }
  return 0;
}

#endif
