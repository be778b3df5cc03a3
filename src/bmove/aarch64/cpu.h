#ifndef BMOVE_AARCH64_CPU_H
#define BMOVE_AARCH64_CPU_H

// What the processor offers the copy, as Linux reports it in the hardware
// capability words AT_HWCAP and AT_HWCAP2, one flag per row of
// variants.def. The loader hands both words to an ifunc resolver;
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

namespace bmove_detail {

constexpr std::uint64_t hwcap_key = 16;      // AT_HWCAP
constexpr std::uint64_t hwcap2_key = 26;     // AT_HWCAP2
constexpr std::uint64_t sve_bit = 1U << 22;  // HWCAP_SVE

// What this processor runs, as its capability words say.
struct processor {
  bool simd;  // Advanced SIMD: every AArch64 processor the compiler builds for
  bool sve;
};

BMOVE_CHOOSING processor processor_of(std::uint64_t hwcap, std::uint64_t /*hwcap2*/) {
  return {true, (hwcap & sve_bit) != 0};
}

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

// This processor, from the capability words in the process's auxiliary
// vector, pairs of a key and a value up to the key 0; what every processor
// runs where it cannot be read.
BMOVE_CHOOSING processor this_processor() {
  constexpr long openat = 56;
  constexpr long close = 57;
  constexpr long read = 63;
  constexpr long current_folder = -100;  // AT_FDCWD
  constexpr long read_only = 0;          // O_RDONLY
  std::uint64_t hwcap = 0;
  std::uint64_t hwcap2 = 0;
  const long file =
      system_call(openat, current_folder, reinterpret_cast<long>("/proc/self/auxv"), read_only);
  if (file >= 0) {
    std::uint64_t entry[2];
    while (system_call(read, file, reinterpret_cast<long>(entry), sizeof entry) == sizeof entry &&
           entry[0] != 0) {
      if (entry[0] == hwcap_key) {
        hwcap = entry[1];
      } else if (entry[0] == hwcap2_key) {
        hwcap2 = entry[1];
      }
    }
    system_call(close, file, 0, 0);
  }
  return processor_of(hwcap, hwcap2);
}
#else
BMOVE_CHOOSING processor this_processor() { return processor_of(0, 0); }
#endif

// What the loader passes an ifunc resolver on AArch64: the first capability
// word, with this bit set where the second argument points at both words.
constexpr std::uint64_t ifunc_arguments_given = std::uint64_t{1} << 62;  // _IFUNC_ARG_HWCAP
struct ifunc_arguments {
  std::size_t size;
  std::uint64_t hwcap;
  std::uint64_t hwcap2;
};

BMOVE_CHOOSING processor processor_passed(std::uint64_t hwcap, const ifunc_arguments* more) {
  if ((hwcap & ifunc_arguments_given) == 0) {
    return processor_of(hwcap, 0);
  }
  return processor_of(more->hwcap, more->hwcap2);
}

}  // namespace bmove_detail

#endif
