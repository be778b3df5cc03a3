#ifndef BMOVE_X86_64_CPU_H
#define BMOVE_X86_64_CPU_H

// What the processor offers the copy, and what of it the operating system
// has switched on, read from CPUID and XGETBV once; and what each target
// attribute of the variants needs of them.
//
// The variant may be chosen while the program is being loaded, before any
// sanitizer's runtime is ready: nothing here may call into one. In a virtual
// machine every CPUID is a trip to the hypervisor: each leaf is read once.

#include <cstddef>
#include <cstdint>

#include "../units.h"

#define BMOVE_CHOOSING BMOVE_ALWAYS_INLINE __attribute__((no_sanitize("undefined")))

// What the choice reaches: the entry functions, their table and the movsb
// threshold. Inline definitions that only an ifunc resolver refers to are
// otherwise dropped by clang's full link-time optimisation (clang 14), and
// the link fails on them.
#define BMOVE_KEPT __attribute__((used))

namespace bmove_detail {

// The feature bits of CPUID that the copy asks about, and the register state
// the operating system saves and restores for every thread (XCR0): what a
// processor offers, or what a variant needs of it.
struct processor_features {
  std::uint32_t leaf1_ecx;
  std::uint32_t leaf7_ebx;
  std::uint32_t leaf7_ecx;
  std::uint32_t leaf7_edx;
  std::uint64_t saved_state;

  constexpr processor_features operator|(const processor_features& more) const {
    return {leaf1_ecx | more.leaf1_ecx, leaf7_ebx | more.leaf7_ebx, leaf7_ecx | more.leaf7_ecx,
            leaf7_edx | more.leaf7_edx, saved_state | more.saved_state};
  }

  // Whether these features include every one of needs.
  BMOVE_CHOOSING constexpr bool cover(const processor_features& needs) const {
    return (leaf1_ecx & needs.leaf1_ecx) == needs.leaf1_ecx &&
           (leaf7_ebx & needs.leaf7_ebx) == needs.leaf7_ebx &&
           (leaf7_ecx & needs.leaf7_ecx) == needs.leaf7_ecx &&
           (leaf7_edx & needs.leaf7_edx) == needs.leaf7_edx &&
           (saved_state & needs.saved_state) == needs.saved_state;
  }
};

constexpr std::uint32_t osxsave = 1U << 27;  // leaf 1, ECX
constexpr std::uint64_t ymm_state = 0x6;     // XCR0: SSE and AVX registers
constexpr std::uint64_t zmm_state = 0xE0;    // XCR0: opmask and both halves of ZMM

// What each feature a target attribute may name needs, with the features the
// compiler takes it to imply ("avx512f" builds for AVX2 too).
struct target_feature {
  const char* name;
  processor_features needs;
};

constexpr processor_features avx2_needs = {osxsave | 1U << 28, 1U << 5, 0, 0, ymm_state};
constexpr processor_features avx512f_needs =
    avx2_needs | processor_features{0, 1U << 16, 0, 0, zmm_state};
constexpr processor_features avx512bw_needs =
    avx512f_needs | processor_features{0, 1U << 30, 0, 0, 0};

constexpr target_feature target_features[] = {
    {"sse2", {}},  // every x86-64 processor
    {"bmi2", {0, 1U << 8, 0, 0, 0}},
    {"avx2", avx2_needs},
    {"avx512f", avx512f_needs},
    {"avx512bw", avx512bw_needs},
    {"avx512vl", avx512f_needs | processor_features{0, 1U << 31, 0, 0, 0}},
    {"avx512vbmi", avx512bw_needs | processor_features{0, 0, 1U << 1, 0, 0}},
    {"avx512vbmi2", avx512bw_needs | processor_features{0, 0, 1U << 6, 0, 0}},
};

// The feature of target_features that the text from name up to the next
// comma or the end names, or null.
constexpr const target_feature* feature_named(const char* name) {
  for (const target_feature& feature : target_features) {
    std::size_t i = 0;
    while (feature.name[i] != '\0' && feature.name[i] == name[i]) {
      ++i;
    }
    if (feature.name[i] == '\0' && (name[i] == '\0' || name[i] == ',')) {
      return &feature;
    }
  }
  return nullptr;
}

// Whether every feature of a target attribute ("avx512f,avx512vbmi") is one
// of target_features.
constexpr bool target_known(const char* target) {
  for (const char* name = target;; ++name) {
    if (feature_named(name) == nullptr) {
      return false;
    }
    while (*name != '\0' && *name != ',') {
      ++name;
    }
    if (*name == '\0') {
      return true;
    }
  }
}

// What code built with that target attribute needs of the processor.
constexpr processor_features target_needs(const char* target) {
  processor_features needs{};
  for (const char* name = target;; ++name) {
    needs = needs | feature_named(name)->needs;
    while (*name != '\0' && *name != ',') {
      ++name;
    }
    if (*name == '\0') {
      return needs;
    }
  }
}

struct cpuid_registers {
  std::uint32_t eax, ebx, ecx, edx;
};

BMOVE_CHOOSING cpuid_registers cpuid(std::uint32_t leaf, std::uint32_t subleaf) {
  cpuid_registers r{};
  asm("cpuid" : "=a"(r.eax), "=b"(r.ebx), "=c"(r.ecx), "=d"(r.edx) : "a"(leaf), "c"(subleaf));
  return r;
}

// The register state the operating system saves and restores for every
// thread (XCR0). Only to be read where CPUID reports OSXSAVE.
BMOVE_CHOOSING std::uint64_t os_saved_state() {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  asm("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (std::uint64_t{high} << 32) | low;
}

// What this processor and operating system offer: leaves 0, 1 and 7, each
// read once, and XCR0.
BMOVE_CHOOSING processor_features this_processor() {
  processor_features offers{};
  const std::uint32_t highest_leaf = cpuid(0, 0).eax;
  offers.leaf1_ecx = cpuid(1, 0).ecx;
  if (highest_leaf >= 7) {
    const cpuid_registers features = cpuid(7, 0);
    offers.leaf7_ebx = features.ebx;
    offers.leaf7_ecx = features.ecx;
    offers.leaf7_edx = features.edx;
  }
  if ((offers.leaf1_ecx & osxsave) != 0) {
    offers.saved_state = os_saved_state();
  }
  return offers;
}

// Whether the processor's string move is fast for short and long copies
// alike (leaf 7: ERMS, EBX bit 9, and FSRM, EDX bit 4).
BMOVE_CHOOSING bool string_move_is_fast(const processor_features& offers) {
  return offers.cover({0, 1U << 9, 0, 1U << 4, 0});
}

// The first-level data cache's size from a leaf that lists the caches one
// subleaf each (leaf 4, and AMD's 0x8000001D), 0 if it lists none.
BMOVE_CHOOSING std::uint64_t l1d_bytes_listed(std::uint32_t leaf) {
  constexpr std::uint32_t most_caches = 8;
  constexpr std::uint32_t data_cache = 1;
  constexpr std::uint32_t unified_cache = 3;
  for (std::uint32_t index = 0; index < most_caches; ++index) {
    const cpuid_registers cache = cpuid(leaf, index);
    const std::uint32_t type = cache.eax & 0x1F;
    const std::uint32_t level = (cache.eax >> 5) & 0x7;
    if (type == 0) {
      break;
    }
    if (level == 1 && (type == data_cache || type == unified_cache)) {
      const std::uint64_t ways = (cache.ebx >> 22) + 1;
      const std::uint64_t partitions = ((cache.ebx >> 12) & 0x3FF) + 1;
      const std::uint64_t line = (cache.ebx & 0xFFF) + 1;
      const std::uint64_t sets = std::uint64_t{cache.ecx} + 1;
      return ways * partitions * line * sets;
    }
  }
  return 0;
}

// The first-level data cache's size in bytes, 0 where CPUID does not say.
BMOVE_CHOOSING std::uint64_t l1d_bytes() {
  constexpr std::uint32_t extended = 0x80000000;
  constexpr std::uint32_t amd_cache_list = 0x8000001D;
  constexpr std::uint32_t amd_l1_caches = 0x80000005;
  std::uint64_t bytes = 0;
  if (cpuid(0, 0).eax >= 4) {
    bytes = l1d_bytes_listed(4);
  }
  if (bytes != 0) {
    return bytes;
  }
  const std::uint32_t extended_max = cpuid(extended, 0).eax;
  if (extended_max >= amd_cache_list) {
    bytes = l1d_bytes_listed(amd_cache_list);
  }
  if (bytes == 0 && extended_max >= amd_l1_caches) {
    bytes = std::uint64_t{cpuid(amd_l1_caches, 0).ecx >> 24} << 10;  // KiB in bits 31-24
  }
  return bytes;
}

}  // namespace bmove_detail

#endif
