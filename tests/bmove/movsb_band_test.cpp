// Long copies around the length from which the chosen variant hands ranges
// apart to the processor's string move: on both sides of that length, at
// every head the 64-byte alignment of the destination leaves, with the
// ranges apart (at the same offset in their pages, a few bytes or lines off
// it, or half a page off), touching and overlapping. Each call must leave the
// reference's bytes in a buffer holding both ranges, and nothing else changed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "bmove.h"
#include "bmove/reference.h"
#include "bmove/variant.h"
#include "buffers.h"
#include "processor.h"

namespace {

using test_buffers::bytes;

constexpr std::size_t line = test_buffers::cache_line;
constexpr std::size_t page = 4096;
// Untouched bytes below and above both ranges.
constexpr std::size_t outside = 2 * line;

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

// bmove and the reference each on their copy of one buffer, the source at
// source_offset mod 64; the first differing byte's offset from the
// destination, if any differs.
std::optional<std::ptrdiff_t> first_difference(std::size_t len, std::ptrdiff_t distance,
                                               std::size_t source_offset) {
  const std::size_t gap = static_cast<std::size_t>(distance < 0 ? -distance : distance);
  const std::size_t below = outside + (distance < 0 ? gap : 0);
  const std::size_t src_at = (below + line - 1) / line * line + source_offset;
  const std::size_t dst_at = distance < 0 ? src_at - gap : src_at + gap;
  const std::size_t size = src_at + (distance < 0 ? 0 : gap) + len + outside;
  // Both copies start on a line, so that source_offset is the source's
  // alignment, and hold the same bytes.
  bytes actual(size + line);
  bytes expected(size + line);
  unsigned char* const a = test_buffers::line_aligned(actual);
  unsigned char* const e = test_buffers::line_aligned(expected);
  const bytes contents = test_buffers::noise(size, 0x2545F491);
  std::copy(contents.begin(), contents.end(), a);
  std::copy(contents.begin(), contents.end(), e);
  const auto n = static_cast<std::uint32_t>(len);
  EXPECT_EQ(bmove(a + dst_at, a + src_at, n), a + dst_at) << "returned another pointer";
  bmove_reference(e + dst_at, e + src_at, n);
  const auto wrong = std::mismatch(a, a + size, e).first;
  if (wrong == a + size) {
    return std::nullopt;
  }
  return (wrong - a) - static_cast<std::ptrdiff_t>(dst_at);
}

TEST(MovsbBand, LengthsAroundTheThresholdLeaveTheReferencesBytes) {
  if (!processor::runs(bmove_variant_name())) {
    GTEST_SKIP() << "this processor does not run bmove's " << bmove_variant_name() << " variant";
  }
  const std::uint32_t threshold = bmove_movsb_threshold();
  if (threshold == 0) {
    GTEST_SKIP() << "bmove's " << bmove_variant_name() << " variant has no string-move band";
  }
  std::printf("bmove's %s variant copies ranges apart with rep movsb from %u bytes\n",
              bmove_variant_name(), threshold);
  const std::size_t t = threshold;
  const std::size_t lengths[] = {t - 1, t, t + 1, t + 63, t + 64, t + 65, 2 * t + 3};
  for (const std::size_t len : lengths) {
    for (const std::ptrdiff_t distance : distances_for(len)) {
      for (const std::size_t source_offset : {0, 1, 5, 31, 32, 63}) {
        SCOPED_TRACE(testing::Message() << "len " << len << ", destination at source + " << distance
                                        << ", source at " << source_offset << " mod 64");
        const std::optional<std::ptrdiff_t> wrong = first_difference(len, distance, source_offset);
        ASSERT_FALSE(wrong.has_value()) << "the first wrong byte is at destination + " << *wrong;
      }
    }
  }
}

}  // namespace
