// Long copies around the length from which the chosen variant hands ranges
// apart to `rep movsb`: on both sides of that length, at
// every head the 64-byte alignment of the destination leaves, with the
// ranges apart (at the same offset in their pages, a few bytes or lines off
// it, or half a page off), touching and overlapping. Each call must leave the
// definition's bytes in a buffer holding both ranges, and nothing else changed.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bmove.h"
#include "bmove/variant.h"
#include "cxx_support.h"
#include "oracle.h"
#include "placement.h"
#include "processor.h"

namespace {

constexpr std::size_t page = 4096;

std::size_t pages_for(std::size_t len) { return (len + page - 1) / page * page; }

// Destination distances from the source, for a length: apart in either
// direction (at and just past the same offset in their pages, where loads
// and stores share their low address bits, and further off), touching, and
// overlapping.
std::vector<std::ptrdiff_t> distances_for(std::size_t len) {
  const auto whole = static_cast<std::ptrdiff_t>(pages_for(len) + page);
  const auto length = static_cast<std::ptrdiff_t>(len);
  std::vector<std::ptrdiff_t> out{length, -length, length - 1, 1 - length, 300, -300};
  for (const std::ptrdiff_t past : {0, 1, 127, 128, 129, 2048, 4095}) {
    out.push_back(whole + past);
    out.push_back(-(whole + past));
  }
  return out;
}

TEST(MovsbBand, LengthsAroundTheThresholdLeaveTheDefinitionsBytes) {
  if (!processor_runs(bmove_variant_name())) {
    GTEST_SKIP() << "this processor does not run bmove's " << bmove_variant_name() << " variant";
  }
  const std::uint32_t threshold = bmove_movsb_threshold();
  if (threshold == 0) {
    GTEST_SKIP() << "bmove's " << bmove_variant_name() << " variant has no string-move band";
  }
  std::printf("bmove's %s variant copies ranges apart with rep movsb from %u bytes\n",
              bmove_variant_name(), threshold);
  const std::uint32_t t = threshold;
  const std::uint32_t lengths[] = {t - 1, t, t + 1, t + 63, t + 64, t + 65, 2 * t + 3};
  PlacementBuffers buffers;
  for (const std::uint32_t len : lengths) {
    for (const std::ptrdiff_t distance : distances_for(len)) {
      for (const std::size_t source_alignment : {0, 1, 5, 31, 32, 63}) {
        const placement call{len, source_alignment, distance};
        placement_outcome outcome{};
        ASSERT_TRUE(placement_check(buffers.get(), bmove, oracle_bmove, call, &outcome))
            << describe(call, outcome);
      }
    }
  }
}

}  // namespace
