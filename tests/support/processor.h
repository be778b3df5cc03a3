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
#endif

/* The variant bmove must run here: the widest instruction set the processor
   and the operating system support, with the string-move band if and only
   if the string move is fast. */
static inline const char* processor_best_variant(void) {
#if defined(__x86_64__)
  static const char* const names[4][2] = {{"baseline", "baseline+movsb"},
                                          {"avx2", "avx2+movsb"},
                                          {"avx512", "avx512+movsb"},
                                          {"avx512vbmi", "avx512vbmi+movsb"}};
  const int set = processor_has_avx512vbmi() ? 3
                  : processor_has_avx512f()  ? 2
                  : processor_has_avx2()     ? 1
                                             : 0;
  return names[set][processor_has_fast_string_move()];
#else
  return "single-target";
#endif
}

/* Whether variant names the instruction set, with or without the band. */
static inline int processor_names(const char* variant, const char* set) {
  const size_t length = strlen(set);
  return strncmp(variant, set, length) == 0 &&
         (variant[length] == '\0' || strcmp(variant + length, "+movsb") == 0);
}

/* Whether this processor runs the variant of that name. */
static inline int processor_runs(const char* variant) {
#if defined(__x86_64__)
  /* The string move runs on every x86-64 processor. */
  if (processor_names(variant, "avx512vbmi")) {
    return processor_has_avx512vbmi();
  }
  if (processor_names(variant, "avx512")) {
    return processor_has_avx512f();
  }
  if (processor_names(variant, "avx2")) {
    return processor_has_avx2();
  }
  return processor_names(variant, "baseline") || strcmp(variant, "single-target") == 0;
#else
  return strcmp(variant, "single-target") == 0;
#endif
}

#endif
