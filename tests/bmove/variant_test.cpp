// The variant of bmove this process runs and its band of `rep movsb`,
// against what the processor and the operating system report, worked out
// apart from the library.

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
#if defined(__x86_64__)
#include <vector>

#include "bmove/x86_64/movsb_band.h"
#endif
#if defined(__aarch64__) && defined(__linux__)
#include <sys/auxv.h>

#include "bmove/aarch64/cpu.h"
#endif

namespace {

TEST(Variant, IsTheWidestThisProcessorAndSystemRunWithTheBandWhereTheStringMoveIsFast) {
  const std::string chosen = bmove_variant_name();
  RecordProperty("variant", chosen);
  std::printf("bmove runs its %s variant here\n", chosen.c_str());
  EXPECT_EQ(chosen, processor_best_variant());
}

#if defined(__x86_64__)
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

TEST(Variant, TakesTheBandFromTheThresholdOfTheFirstLevelDataCacheReported) {
  const std::uint32_t threshold = bmove_movsb_threshold();
  if (!std::string(bmove_variant_name()).ends_with("+movsb")) {
    EXPECT_EQ(threshold, 0U) << "a variant without the band has no threshold";
    return;
  }
  const std::uint64_t l1d = l1d_bytes_reported();
  if (l1d == 0) {
    GTEST_SKIP() << "the system does not report the first-level data cache's size";
  }
  std::printf("L1d %llu bytes: rep movsb from %u bytes\n", static_cast<unsigned long long>(l1d),
              threshold);
  EXPECT_EQ(threshold, bmove_detail::movsb_threshold_for_l1d(l1d)) << "L1d of " << l1d << " bytes";
}

// The band as the choice of variant sets it for a first-level data cache of
// each size: a copy between ranges apart at the threshold goes to
// `rep movsb`, one a byte shorter to the loop.
TEST(MovsbBand, TakesCopiesFromHalfTheFirstLevelDataCacheWithinItsBounds) {
  struct cache_case {
    std::uint64_t l1d;
    std::uint32_t threshold;
  };
  constexpr cache_case cases[] = {
      {0, 16 << 10},           // not reported: taken for 32 KiB
      {8 << 10, 8 << 10},      // smaller than any: taken for 16 KiB
      {16 << 10, 8 << 10},     //
      {32 << 10, 16 << 10},    //
      {48 << 10, 24 << 10},    //
      {256 << 10, 128 << 10},  //
      {1 << 20, 128 << 10},    // larger than any: taken for 256 KiB
  };
  const auto in_force = static_cast<std::uint32_t>(bmove_detail::movsb_threshold());
  std::vector<unsigned char> source(128 << 10);
  for (std::size_t i = 0; i < source.size(); ++i) {
    source[i] = static_cast<unsigned char>(i * 7 + 1);
  }
  for (const cache_case& c : cases) {
    bmove_detail::set_movsb_threshold(bmove_detail::movsb_threshold_for_l1d(c.l1d));
    for (const std::uint32_t len : {c.threshold - 1, c.threshold}) {
      std::vector<unsigned char> target(source.size());
      const bmove_detail::band_copy outcome =
          bmove_detail::movsb_band::copied<bmove_detail::chunk_16>(target.data(), source.data(),
                                                                   len);
      const bmove_detail::band_copy expected =
          len >= c.threshold ? bmove_detail::band_copy::taken : bmove_detail::band_copy::left;
      EXPECT_EQ(outcome, expected) << len << " bytes, L1d of " << c.l1d << " bytes";
      if (outcome == bmove_detail::band_copy::taken) {
        EXPECT_TRUE(std::equal(source.begin(), source.begin() + len, target.begin()))
            << len << " bytes, L1d of " << c.l1d << " bytes";
      }
    }
  }
  bmove_detail::set_movsb_threshold(in_force);
}
#endif

#if defined(__aarch64__) && defined(__linux__)
// The capability words as the library reads them: from the auxiliary vector
// by its own system calls (the constructor, the first call), and as glibc's
// loader hands them to the resolver, both words or (before glibc 2.30) the
// first alone.
TEST(Variant, ReadsTheCapabilityWordsAsTheSystemReportsThem) {
  const bool sve = processor_has_sve() != 0;
  EXPECT_EQ(bmove_detail::this_processor().sve, sve);
  const std::uint64_t hwcap = getauxval(AT_HWCAP);
  const bmove_detail::ifunc_arguments both{sizeof both, hwcap, getauxval(AT_HWCAP2)};
  EXPECT_EQ(bmove_detail::processor_passed(hwcap | bmove_detail::ifunc_arguments_given, &both).sve,
            sve);
  EXPECT_EQ(bmove_detail::processor_passed(hwcap, nullptr).sve, sve);
}
#endif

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
