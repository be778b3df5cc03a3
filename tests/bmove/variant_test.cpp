// The variant of bmove this process runs and its string-move band, against
// what the processor and the operating system report, worked out apart from
// the library.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bmove/variant.h"
#include "processor.h"

namespace {

std::string first_line(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The first-level data cache's size as the operating system reports it, 0
// where it does not.
std::uint64_t l1d_bytes_reported() {
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/sys/devices/system/cpu/cpu0/cache", error)) {
    if (first_line(entry.path() / "level") == "1" && first_line(entry.path() / "type") == "Data") {
      const std::string size = first_line(entry.path() / "size");  // "48K"
      const std::uint64_t number = std::stoull(size);
      return size.ends_with("K") ? number << 10 : size.ends_with("M") ? number << 20 : number;
    }
  }
#ifdef _SC_LEVEL1_DCACHE_SIZE
  const long size = sysconf(_SC_LEVEL1_DCACHE_SIZE);
  return size > 0 ? static_cast<std::uint64_t>(size) : 0;
#else
  return 0;
#endif
}

TEST(Variant, IsTheWidestThisProcessorAndSystemRunWithTheBandWhereTheStringMoveIsFast) {
  const std::string chosen = bmove_variant_name();
  RecordProperty("variant", chosen);
  std::printf("bmove runs its %s variant here\n", chosen.c_str());
  EXPECT_EQ(chosen, processor_best_variant());
}

TEST(Variant, TakesCopiesToTheStringMoveFromHalfTheFirstLevelDataCache) {
  const std::uint32_t threshold = bmove_movsb_threshold();
  if (!std::string(bmove_variant_name()).ends_with("+movsb")) {
    EXPECT_EQ(threshold, 0U) << "a variant without the band has no threshold";
    return;
  }
  const std::uint64_t l1d = l1d_bytes_reported();
  if (l1d == 0) {
    GTEST_SKIP() << "the system does not report the first-level data cache's size";
  }
  // Sizes outside the range bmove expects of a first-level cache are taken
  // for its edges.
  const std::uint64_t expected = std::clamp<std::uint64_t>(l1d, 16 << 10, 256 << 10) / 2;
  std::printf("L1d %llu bytes: the string move from %u bytes\n",
              static_cast<unsigned long long>(l1d), threshold);
  EXPECT_EQ(threshold, expected) << "L1d of " << l1d << " bytes";
}

#if defined(BMOVE_EMULATED_CPU)
// On an emulated processor the run names the variant bmove must choose
// there, in BMOVE_EXPECTED_VARIANT (the presets cpu-NAME, cross-aarch64 and
// aarch64-NAME do); elsewhere no run names one, and the test is not built.
TEST(Variant, IsTheOneTheRunExpects) {
  const char* expected = std::getenv("BMOVE_EXPECTED_VARIANT");
  if (expected == nullptr || *expected == '\0') {
    GTEST_SKIP() << "BMOVE_EXPECTED_VARIANT names no variant";
  }
  EXPECT_EQ(std::string(bmove_variant_name()), expected);
}
#endif

}  // namespace
