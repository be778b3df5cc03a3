// The copy to a destination 4 bytes or more above an overlapping source by
// stores of registers (src/bmove/aarch64/fill_stp.h), called directly and
// held against the definition and against the library's reference: every
// period the registers hold and the copies of longer ones, lengths through
// each way the fill takes (below a chunk, below a round of registers, whole
// rounds with each rest), in buffers and flush against inaccessible pages.

#include "bmove/aarch64/fill_stp.h"
#include "bmove/reference.h"
#include "cxx_support.h"
#include "oracle.h"
#include "placement.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// The copy under test as a placement's copy: the distance is the call's.
void* fill_by_stp(void* dst, const void* src, std::uint32_t len) {
  auto* const to = static_cast<bmove_detail::byte*>(dst);
  const auto* const from = static_cast<const bmove_detail::byte*>(src);
  bmove_detail::fill_pattern_stp(to, from, len, static_cast<std::size_t>(to - from));
  return dst;
}

constexpr std::size_t round_bytes = bmove_detail::stp_round;

// Every period the registers hold, the first ones past them, and longer.
std::vector<std::ptrdiff_t> distances() {
  std::vector<std::ptrdiff_t> out;
  for (std::ptrdiff_t d = 4; d <= std::ptrdiff_t{round_bytes} + 3; ++d) {
    out.push_back(d);
  }
  for (const std::ptrdiff_t d : {200, 255, 256, 257, 1000}) {
    out.push_back(d);
  }
  return out;
}

// Lengths below a chunk and a round, at and around whole rounds, and long.
const std::vector<std::uint32_t> lengths = {
    5,   7,   8,   9,   15,  16,  17,  31,  32,  33,  100,  127,  128,  129,  130,  143, 144,
    145, 200, 255, 256, 257, 258, 300, 383, 384, 385, 1000, 1001, 1002, 1003, 4096, 4099};

struct Model {
  const char* name;
  placement_copy* copy;
};
const Model models[] = {{"the definition", oracle_bmove}, {"the reference", bmove_reference}};

TEST(FillByStp, LeavesWhatTheDefinitionLeaves) {
  PlacementBuffers buffers;
  for (const Model& model : models) {
    SCOPED_TRACE(model.name);
    for (const std::ptrdiff_t distance : distances()) {
      for (const std::uint32_t len : lengths) {
        if (std::int64_t{distance} >= std::int64_t{len}) {
          continue;
        }
        for (std::size_t alignment = 0; alignment < 16; alignment += 5) {
          placement call{len, alignment, distance};
          placement_outcome outcome{};
          ASSERT_TRUE(placement_check(buffers.get(), fill_by_stp, model.copy, call, &outcome))
              << describe(call, outcome);
        }
      }
    }
  }
}

// Every length from just above the distance to past two rounds, for the
// periods at the edges of what a round holds.
TEST(FillByStp, LeavesWhatTheDefinitionLeavesAtEveryLength) {
  PlacementBuffers buffers;
  for (const std::ptrdiff_t distance : {4, 5, 16, 63, 64, 65, 127, 128, 129}) {
    for (std::uint32_t len = static_cast<std::uint32_t>(distance) + 1; len <= 3 * round_bytes;
         ++len) {
      placement call{len, 3, distance};
      placement_outcome outcome{};
      ASSERT_TRUE(placement_check(buffers.get(), fill_by_stp, oracle_bmove, call, &outcome))
          << describe(call, outcome);
    }
  }
}

// The run from the source's first byte to the destination's last flush
// against the inaccessible page before it, and against the one after it.
TEST(FillByStp, TouchesNothingPastTheRanges) {
  GuardedPages pages(1000 + 4099);
  PlacementBuffers buffers;
  for (const std::ptrdiff_t distance : distances()) {
    for (const std::uint32_t len : lengths) {
      if (std::int64_t{distance} >= std::int64_t{len}) {
        continue;
      }
      for (const bool flush_right : {false, true}) {
        placement call{len, 0, distance};
        placement_outcome outcome{};
        ASSERT_TRUE(placement_check_within(buffers.get(), fill_by_stp, oracle_bmove, &call,
                                           pages.start(), pages.end(), flush_right, &outcome))
            << describe(call, outcome) << ", flush " << (flush_right ? "right" : "left");
      }
    }
  }
}

}  // namespace
