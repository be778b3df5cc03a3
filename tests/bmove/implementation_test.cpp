// Which version of bmove the loader bound, against what this processor runs.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bmove/implementation.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

#if defined(__x86_64__)
// Whether this processor reports a fast string move (ERMS and FSRM).
bool has_fast_rep_movsb() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
    return false;
  }
  return (ebx & (1U << 9)) != 0 && (edx & (1U << 4)) != 0;
}

std::string widest_instruction_set() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) {
    return "avx512";
  }
  if (__builtin_cpu_supports("avx2")) {
    return "avx2";
  }
  return "baseline";
}
#endif

// The widest version this processor can run, with the string-move band where
// its string move is fast: the one the loader must pick.
std::string widest_runnable() {
#if defined(__x86_64__)
  return widest_instruction_set() + (has_fast_rep_movsb() ? "+movsb" : "");
#else
  return "generic";  // one version only, built for the target's baseline
#endif
}

TEST(Implementation, IsTheWidestThisProcessorRuns) {
  const std::string chosen = bmove_implementation();
  RecordProperty("implementation", chosen);
  std::printf("bmove runs its %s version here\n", chosen.c_str());
  EXPECT_EQ(chosen, widest_runnable());
}

#ifdef BMOVE_EXPECTED_IMPLEMENTATION
// The build says which processor the tests run on (an emulated one), so the
// choice is checked against that too, not only against what the processor
// reports of itself.
TEST(Implementation, IsTheOneThisBuildExpects) {
  EXPECT_EQ(std::string(bmove_implementation()), BMOVE_EXPECTED_IMPLEMENTATION);
}
#endif

}  // namespace
