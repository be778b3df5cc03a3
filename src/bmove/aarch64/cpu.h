#ifndef BMOVE_AARCH64_CPU_H
#define BMOVE_AARCH64_CPU_H

// What the processor offers the copy, as Linux reports it in the hardware
// capability words AT_HWCAP and AT_HWCAP2; and what each feature the rows
// name needs of them. The loader hands both words to an ifunc resolver;
// elsewhere they are read once from /proc/self/auxv, by system calls of our
// own. Other systems report nothing here, and get the variant every AArch64
// processor runs.
//
// The variant may be chosen while the program is being loaded, before any
// sanitizer's runtime is ready: nothing here may call into one.

#include <cstddef>
#include <cstdint>

#include "../units.h"

#define BMOVE_CHOOSING BMOVE_ALWAYS_INLINE __attribute__((no_sanitize("undefined")))

// What the choice reaches: the entry functions and their table. Inline
// definitions that only an ifunc resolver refers to are otherwise dropped by
// clang's full link-time optimisation, and the link fails on them.
#define BMOVE_KEPT __attribute__((used))

namespace bmove_detail {

// The two capability words: what a processor offers, or what a variant
// needs of it.
struct processor_features {
  std::uint64_t hwcap;
  std::uint64_t hwcap2;

  // Whether these features include every one of needs.
  BMOVE_CHOOSING constexpr bool cover(const processor_features& needs) const {
    return (hwcap & needs.hwcap) == needs.hwcap && (hwcap2 & needs.hwcap2) == needs.hwcap2;
  }
};

// The features a row may name, and the capability bits each needs.
struct target_feature {
  const char* name;
  processor_features needs;
};

constexpr target_feature target_features[] = {
    {"simd", {}},            // Advanced SIMD: every AArch64 processor the compiler builds for
    {"sve", {1U << 22, 0}},  // HWCAP_SVE
};

constexpr bool same_name(const char* a, const char* b) {
  for (; *a == *b; ++a, ++b) {
    if (*a == '\0') {
      return true;
    }
  }
  return false;
}

// The feature of that name, or null.
constexpr const target_feature* feature_named(const char* name) {
  for (const target_feature& feature : target_features) {
    if (same_name(feature.name, name)) {
      return &feature;
    }
  }
  return nullptr;
}

constexpr std::uint64_t hwcap_key = 16;   // AT_HWCAP
constexpr std::uint64_t hwcap2_key = 26;  // AT_HWCAP2

#ifdef __linux__
// A Linux system call with up to three arguments.
BMOVE_CHOOSING long system_call(long number, long a, long b, long c) {
  register long x8 __asm__("x8") = number;
  register long x0 __asm__("x0") = a;
  register long x1 __asm__("x1") = b;
  register long x2 __asm__("x2") = c;
  asm volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2) : "memory");
  return x0;
}

// The capability words from the process's auxiliary vector, pairs of a key
// and a value up to the key 0; none where it cannot be read.
BMOVE_CHOOSING processor_features this_processor() {
  constexpr long openat = 56;
  constexpr long close = 57;
  constexpr long read = 63;
  constexpr long current_folder = -100;  // AT_FDCWD
  constexpr long read_only = 0;          // O_RDONLY
  processor_features offers{};
  const long file =
      system_call(openat, current_folder, reinterpret_cast<long>("/proc/self/auxv"), read_only);
  if (file < 0) {
    return offers;
  }
  std::uint64_t entry[2];
  while (system_call(read, file, reinterpret_cast<long>(entry), sizeof entry) == sizeof entry &&
         entry[0] != 0) {
    if (entry[0] == hwcap_key) {
      offers.hwcap = entry[1];
    } else if (entry[0] == hwcap2_key) {
      offers.hwcap2 = entry[1];
    }
  }
  system_call(close, file, 0, 0);
  return offers;
}
#else
BMOVE_CHOOSING processor_features this_processor() { return {}; }
#endif

// What the loader passes an ifunc resolver on AArch64: the first capability
// word, with this bit set where the second argument points at both words.
constexpr std::uint64_t ifunc_arguments_given = std::uint64_t{1} << 62;  // _IFUNC_ARG_HWCAP
struct ifunc_arguments {
  std::size_t size;
  std::uint64_t hwcap;
  std::uint64_t hwcap2;
};

BMOVE_CHOOSING processor_features features_passed(std::uint64_t hwcap,
                                                  const ifunc_arguments* more) {
  if ((hwcap & ifunc_arguments_given) == 0) {
    return {hwcap, 0};
  }
  return {more->hwcap, more->hwcap2};
}

}  // namespace bmove_detail

#endif
