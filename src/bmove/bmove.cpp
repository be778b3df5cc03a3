// bmove's entry points: the copy built once for each instruction set it has a
// version for, and the choice among them.

#include "bmove.h"

#include <cstddef>
#include <cstdint>

#include "copy.h"
#include "implementation.h"

// On x86-64 the routine is built for AVX-512, AVX2 and the baseline, each
// with and without the string-move band, and the dynamic loader binds bmove
// to the widest version the processor runs (GNU ifunc), with the band where
// the processor's string move is fast.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__ELF__) && !defined(BMOVE_SINGLE_TARGET)
#define BMOVE_DISPATCH 1
#endif

// Each version starts on a cache line of its own, so that the timing of short
// copies does not depend on where the linker places it.
#define BMOVE_ENTRY __attribute__((aligned(64)))

using bmove_detail::chunk_16;
using bmove_detail::chunk_32;
using bmove_detail::chunk_64;
using bmove_detail::copy;
using bmove_detail::no_band;

#ifdef BMOVE_DISPATCH

#include <cpuid.h>

// Runs while the program is being loaded, before the sanitizers are set up:
// nothing in it may be instrumented.
#define BMOVE_AT_LOAD __attribute__((no_sanitize("address", "undefined")))
#define BMOVE_AT_LOAD_INLINE BMOVE_AT_LOAD BMOVE_ALWAYS_INLINE

namespace {

using bmove_function = void*(void*, const void*, std::uint32_t);

// Where the first-level data cache size is unknown, it is taken to be this.
constexpr std::uint32_t assumed_l1d_bytes = 32 << 10;
constexpr std::uint32_t smallest_l1d_bytes = 16 << 10;
constexpr std::uint32_t largest_l1d_bytes = 256 << 10;

// From this many bytes on, the versions with the band copy ranges apart with
// the string move. Below about half the first-level data cache, where source
// and destination still fit in it together, the loop of chunks is faster.
// The resolver sets it from CPUID before bmove is bound to such a version;
// any value leaves the same bytes, so a call that saw an older one would only
// run at another speed. It is read and written atomically all the same.
std::uint32_t rep_movsb_from = assumed_l1d_bytes / 2;

struct rep_movsb_band {
  static constexpr bool enabled = true;
  BMOVE_ALWAYS_INLINE static std::size_t threshold() {
    return __atomic_load_n(&rep_movsb_from, __ATOMIC_RELAXED);
  }
};

template <typename Band>
BMOVE_ENTRY __attribute__((target("avx512f"))) void* copy_avx512(void* dst, const void* src,
                                                                 std::uint32_t len) {
  return copy<chunk_64, Band>(dst, src, len);
}

template <typename Band>
BMOVE_ENTRY __attribute__((target("avx2"))) void* copy_avx2(void* dst, const void* src,
                                                            std::uint32_t len) {
  return copy<chunk_32, Band>(dst, src, len);
}

template <typename Band>
BMOVE_ENTRY void* copy_baseline(void* dst, const void* src, std::uint32_t len) {
  return copy<chunk_16, Band>(dst, src, len);
}

struct version {
  bmove_function* function;
  const char* name;
  bool band;
};

constexpr version versions[] = {
    {copy_avx512<rep_movsb_band>, "avx512+movsb", true},
    {copy_avx512<no_band>, "avx512", false},
    {copy_avx2<rep_movsb_band>, "avx2+movsb", true},
    {copy_avx2<no_band>, "avx2", false},
    {copy_baseline<rep_movsb_band>, "baseline+movsb", true},
    {copy_baseline<no_band>, "baseline", false},
};

struct cpuid_registers {
  unsigned eax, ebx, ecx, edx;
};

BMOVE_AT_LOAD_INLINE cpuid_registers cpuid(unsigned leaf, unsigned subleaf) {
  cpuid_registers r{};
  __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
  return r;
}

// Whether the processor's string move is fast for short and long copies
// alike (CPUID leaf 7: ERMS, EBX bit 9, and FSRM, EDX bit 4).
BMOVE_AT_LOAD_INLINE bool rep_movsb_is_fast() {
  constexpr unsigned erms = 1U << 9;
  constexpr unsigned fsrm = 1U << 4;
  if (cpuid(0, 0).eax < 7) {
    return false;
  }
  const cpuid_registers features = cpuid(7, 0);
  return (features.ebx & erms) != 0 && (features.edx & fsrm) != 0;
}

// The first-level data cache's size from a leaf that lists the caches one
// subleaf each (leaf 4, and AMD's 0x8000001D), 0 if it lists none.
BMOVE_AT_LOAD_INLINE std::uint64_t l1d_bytes_listed(unsigned leaf) {
  constexpr unsigned most_caches = 8;
  constexpr unsigned data_cache = 1;
  constexpr unsigned unified_cache = 3;
  for (unsigned index = 0; index < most_caches; ++index) {
    const cpuid_registers cache = cpuid(leaf, index);
    const unsigned type = cache.eax & 0x1F;
    const unsigned level = (cache.eax >> 5) & 0x7;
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

// The first-level data cache's size in bytes, as CPUID gives it.
BMOVE_AT_LOAD_INLINE std::uint64_t l1d_bytes() {
  constexpr unsigned extended = 0x80000000;
  constexpr unsigned amd_cache_list = 0x8000001D;
  constexpr unsigned amd_l1_caches = 0x80000005;
  std::uint64_t bytes = 0;
  if (cpuid(0, 0).eax >= 4) {
    bytes = l1d_bytes_listed(4);
  }
  const unsigned extended_max = cpuid(extended, 0).eax;
  if (bytes == 0 && extended_max >= amd_cache_list) {
    bytes = l1d_bytes_listed(amd_cache_list);
  }
  if (bytes == 0 && extended_max >= amd_l1_caches) {
    bytes = std::uint64_t{cpuid(amd_l1_caches, 0).ecx >> 24} << 10;  // KiB in bits 31-24
  }
  return bytes;
}

BMOVE_AT_LOAD_INLINE std::uint32_t rep_movsb_threshold() {
  std::uint64_t bytes = l1d_bytes();
  if (bytes == 0) {
    bytes = assumed_l1d_bytes;
  }
  bytes = bytes < smallest_l1d_bytes ? smallest_l1d_bytes : bytes;
  bytes = bytes > largest_l1d_bytes ? largest_l1d_bytes : bytes;
  return static_cast<std::uint32_t>(bytes / 2);
}

}  // namespace

// Chooses the version of bmove; the loader calls it while the program is
// being loaded. Its C name is what the ifunc attribute below refers to;
// hidden, it stays out of every export.
extern "C" {
BMOVE_AT_LOAD __attribute__((visibility("hidden"))) bmove_function* bmove_resolve() {
  __builtin_cpu_init();
  const bool band = rep_movsb_is_fast();
  if (band) {
    __atomic_store_n(&rep_movsb_from, rep_movsb_threshold(), __ATOMIC_RELAXED);
  }
  if (__builtin_cpu_supports("avx512f")) {
    return band ? copy_avx512<rep_movsb_band> : copy_avx512<no_band>;
  }
  if (__builtin_cpu_supports("avx2")) {
    return band ? copy_avx2<rep_movsb_band> : copy_avx2<no_band>;
  }
  return band ? copy_baseline<rep_movsb_band> : copy_baseline<no_band>;
}
}

void* bmove(void* dst, const void* src, std::uint32_t len) __attribute__((ifunc("bmove_resolve")));

namespace {

const version& chosen_version() {
  bmove_function* const chosen = bmove_resolve();
  for (const version& v : versions) {
    if (v.function == chosen) {
      return v;
    }
  }
  __builtin_trap();  // the resolver returns one of the versions above
}

}  // namespace

const char* bmove_implementation(void) { return chosen_version().name; }

std::uint32_t bmove_movsb_threshold(void) {
  return chosen_version().band ? static_cast<std::uint32_t>(rep_movsb_band::threshold()) : 0;
}

#else

// One version, for whatever the compiler targets.
#if defined(__AVX2__) || defined(__AVX512F__)
using native_chunk = chunk_32;
#else
using native_chunk = chunk_16;
#endif

#ifdef BMOVE_MOVSB_FROM
// The string-move band forced on, from a fixed length, so that tests reach
// it on any x86-64 processor with short copies.
#if !defined(__x86_64__)
#error "the string-move band is for x86-64 only"
#endif
struct fixed_band {
  static constexpr bool enabled = true;
  BMOVE_ALWAYS_INLINE static std::size_t threshold() { return BMOVE_MOVSB_FROM; }
};
using native_band = fixed_band;
#define BMOVE_NATIVE_NAME "generic+movsb"
#else
using native_band = no_band;
#define BMOVE_NATIVE_NAME "generic"
#endif

BMOVE_ENTRY void* bmove(void* dst, const void* src, std::uint32_t len) {
  return copy<native_chunk, native_band>(dst, src, len);
}

const char* bmove_implementation(void) { return BMOVE_NATIVE_NAME; }

std::uint32_t bmove_movsb_threshold(void) {
#ifdef BMOVE_MOVSB_FROM
  return BMOVE_MOVSB_FROM;
#else
  return 0;
#endif
}

#endif
