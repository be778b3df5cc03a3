// Which version of bmove the loader bound, against what this processor runs.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bmove/implementation.h"

namespace {

// Whether this processor can run the named version. Which of the runnable
// versions the loader picks is the resolver's policy, not checked here; on an
// emulated processor the build names the one it must pick (below).
bool runs_here(std::string version) {
#if defined(__x86_64__)
  // The string-move band ("+movsb") runs on every x86-64 processor.
  const std::string band = "+movsb";
  if (version.ends_with(band)) {
    version.resize(version.size() - band.size());
  }
  __builtin_cpu_init();
  if (version == "avx512") {
    return __builtin_cpu_supports("avx512f");
  }
  if (version == "avx2") {
    return __builtin_cpu_supports("avx2");
  }
  return version == "baseline";
#else
  return version == "generic";  // one version only, built for the target's baseline
#endif
}

TEST(Implementation, IsOneThisProcessorRuns) {
  const std::string chosen = bmove_implementation();
  RecordProperty("implementation", chosen);
  std::printf("bmove runs its %s version here\n", chosen.c_str());
  EXPECT_TRUE(runs_here(chosen)) << chosen;
}

#ifdef BMOVE_EXPECTED_IMPLEMENTATION
// The build names the processor the tests run on (an emulated one), and so
// the version the loader must pick there.
TEST(Implementation, IsTheOneThisBuildExpects) {
  EXPECT_EQ(std::string(bmove_implementation()), BMOVE_EXPECTED_IMPLEMENTATION);
}
#endif

}  // namespace
