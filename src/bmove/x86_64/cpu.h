#ifndef BMOVE_X86_64_CPU_H
#define BMOVE_X86_64_CPU_H

// What the processor offers the copy, and what of it the operating system
// has switched on, read from CPUID and XGETBV once, each leaf once: in a
// virtual machine every CPUID is a trip to the hypervisor. Each feature the
// variants ask about is a check of its own.
//
// The variant may be chosen while the program is being loaded, before any
// sanitizer's runtime is ready: nothing here may call into one.

#include <cstdint>

#include "../units.h"

#define BMOVE_CHOOSING BMOVE_ALWAYS_INLINE __attribute__((no_sanitize("undefined")))

namespace bmove_detail {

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

constexpr std::uint32_t osxsave = 1U << 27;  // leaf 1, ECX
constexpr std::uint32_t avx = 1U << 28;      // leaf 1, ECX
constexpr std::uint64_t ymm_state = 0x6;     // XCR0: SSE and AVX registers
constexpr std::uint64_t zmm_state = 0xE0;    // XCR0: opmask and both halves of ZMM

BMOVE_CHOOSING bool all_of(std::uint64_t bits, std::uint64_t wanted) {
  return (bits & wanted) == wanted;
}

// The feature checks, on leaves 1 and 7 of CPUID and XCR0.
BMOVE_CHOOSING bool has_avx2(const cpuid_registers& leaf1, const cpuid_registers& leaf7,
                             std::uint64_t xcr0) {
  return all_of(leaf1.ecx, osxsave | avx) && all_of(leaf7.ebx, 1U << 5) && all_of(xcr0, ymm_state);
}

BMOVE_CHOOSING bool has_avx512f(const cpuid_registers& leaf1, const cpuid_registers& leaf7,
                                std::uint64_t xcr0) {
  return has_avx2(leaf1, leaf7, xcr0) && all_of(leaf7.ebx, 1U << 16) && all_of(xcr0, zmm_state);
}

// AVX-512 VBMI, with the byte-wise masked moves of AVX-512 BW beside it.
BMOVE_CHOOSING bool has_avx512vbmi(const cpuid_registers& leaf1, const cpuid_registers& leaf7,
                                   std::uint64_t xcr0) {
  return has_avx512f(leaf1, leaf7, xcr0) && all_of(leaf7.ebx, 1U << 30) &&
         all_of(leaf7.ecx, 1U << 1);
}

// Whether `rep movsb` is fast for short and long copies alike: ERMS and FSRM.
BMOVE_CHOOSING bool has_fast_rep_movsb(const cpuid_registers& leaf7) {
  return all_of(leaf7.ebx, 1U << 9) && all_of(leaf7.edx, 1U << 4);
}

// What this processor and operating system run, as the checks above say.
struct processor {
  std::uint32_t highest_leaf;
  bool sse2;  // every x86-64 processor
  bool avx2;
  bool avx512f;
  bool avx512vbmi;
  bool fast_rep_movsb;
};

// Leaves 0, 1 and 7, each read once, and XCR0.
BMOVE_CHOOSING processor this_processor() {
  const std::uint32_t highest_leaf = cpuid(0, 0).eax;
  const cpuid_registers leaf1 = cpuid(1, 0);
  const cpuid_registers leaf7 = highest_leaf >= 7 ? cpuid(7, 0) : cpuid_registers{};
  const std::uint64_t xcr0 = all_of(leaf1.ecx, osxsave) ? os_saved_state() : 0;
  return {highest_leaf,
          true,
          has_avx2(leaf1, leaf7, xcr0),
          has_avx512f(leaf1, leaf7, xcr0),
          has_avx512vbmi(leaf1, leaf7, xcr0),
          has_fast_rep_movsb(leaf7)};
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
BMOVE_CHOOSING std::uint64_t l1d_bytes(const processor& p) {
  constexpr std::uint32_t extended = 0x80000000;
  constexpr std::uint32_t amd_cache_list = 0x8000001D;
  constexpr std::uint32_t amd_l1_caches = 0x80000005;
  std::uint64_t bytes = 0;
  if (p.highest_leaf >= 4) {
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
