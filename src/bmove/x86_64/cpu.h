#ifndef BMOVE_X86_64_CPU_H
#define BMOVE_X86_64_CPU_H

// What the processor offers the copy, and what of it the operating system
// has switched on, read from CPUID and XGETBV.
//
// The variant may be chosen while the program is being loaded, before any
// sanitizer's runtime is ready: nothing here may call into one.

#include <cstdint>

#include "../units.h"

#define BMOVE_CHOOSING BMOVE_ALWAYS_INLINE __attribute__((no_sanitize("undefined")))

// What the choice reaches: the entry functions, their table and the movsb
// threshold. Inline definitions that only an ifunc resolver refers to are
// otherwise dropped by clang's full link-time optimisation (clang 14), and
// the link fails on them.
#define BMOVE_KEPT __attribute__((used))

namespace bmove_detail {

// The instruction sets the copy is built for, narrowest first.
enum class instruction_set { baseline, avx2, avx512, avx512vbmi };

struct cpuid_registers {
  std::uint32_t eax, ebx, ecx, edx;
};

BMOVE_CHOOSING cpuid_registers cpuid(std::uint32_t leaf, std::uint32_t subleaf) {
  cpuid_registers r{};
  asm("cpuid" : "=a"(r.eax), "=b"(r.ebx), "=c"(r.ecx), "=d"(r.edx) : "a"(leaf), "c"(subleaf));
  return r;
}

BMOVE_CHOOSING std::uint32_t highest_leaf(std::uint32_t base) { return cpuid(base, 0).eax; }

// The register state the operating system saves and restores for every
// thread (XCR0). Only to be read where CPUID reports OSXSAVE.
BMOVE_CHOOSING std::uint64_t os_saved_state() {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  asm("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (std::uint64_t{high} << 32) | low;
}

// The widest instruction set that both the processor runs and the operating
// system keeps the registers of.
BMOVE_CHOOSING instruction_set widest_instruction_set() {
  constexpr std::uint32_t osxsave = 1U << 27;    // leaf 1, ECX
  constexpr std::uint32_t avx = 1U << 28;        // leaf 1, ECX
  constexpr std::uint32_t avx2 = 1U << 5;        // leaf 7, EBX
  constexpr std::uint32_t avx512f = 1U << 16;    // leaf 7, EBX
  constexpr std::uint32_t avx512bw = 1U << 30;   // leaf 7, EBX
  constexpr std::uint32_t avx512vbmi = 1U << 1;  // leaf 7, ECX
  constexpr std::uint64_t ymm_state = 0x6;       // XCR0: SSE and AVX registers
  constexpr std::uint64_t zmm_state = 0xE0;      // XCR0: opmask and both halves of ZMM
  if (highest_leaf(0) < 7) {
    return instruction_set::baseline;
  }
  if ((cpuid(1, 0).ecx & (osxsave | avx)) != (osxsave | avx)) {
    return instruction_set::baseline;
  }
  const std::uint64_t saved = os_saved_state();
  const std::uint32_t features = cpuid(7, 0).ebx;
  if ((saved & ymm_state) != ymm_state || (features & avx2) == 0) {
    return instruction_set::baseline;
  }
  if ((features & avx512f) != 0 && (saved & zmm_state) == zmm_state) {
    return (features & avx512bw) != 0 && (cpuid(7, 0).ecx & avx512vbmi) != 0
               ? instruction_set::avx512vbmi
               : instruction_set::avx512;
  }
  return instruction_set::avx2;
}

// Whether the processor's string move is fast for short and long copies
// alike (leaf 7: ERMS, EBX bit 9, and FSRM, EDX bit 4).
BMOVE_CHOOSING bool string_move_is_fast() {
  constexpr std::uint32_t erms = 1U << 9;
  constexpr std::uint32_t fsrm = 1U << 4;
  if (highest_leaf(0) < 7) {
    return false;
  }
  const cpuid_registers features = cpuid(7, 0);
  return (features.ebx & erms) != 0 && (features.edx & fsrm) != 0;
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
  if (highest_leaf(0) >= 4) {
    bytes = l1d_bytes_listed(4);
  }
  const std::uint32_t extended_max = highest_leaf(extended);
  if (bytes == 0 && extended_max >= amd_cache_list) {
    bytes = l1d_bytes_listed(amd_cache_list);
  }
  if (bytes == 0 && extended_max >= amd_l1_caches) {
    bytes = std::uint64_t{cpuid(amd_l1_caches, 0).ecx >> 24} << 10;  // KiB in bits 31-24
  }
  return bytes;
}

}  // namespace bmove_detail

#endif
