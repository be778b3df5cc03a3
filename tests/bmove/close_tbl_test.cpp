// The copy to a destination 1 to 3 bytes above an overlapping source by NEON
// table look-ups (src/bmove/aarch64/close_tbl.h), called directly and held
// against the definition and against the library's reference: every
// distance, every destination address mod 16, and lengths through each way
// the copy takes (below a chunk, below a block, whole blocks with a rest
// below a chunk, a rest of chunks, no rest), in buffers and flush against
// inaccessible pages.

#include "bmove/aarch64/close_tbl.h"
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
void* copy_by_tbl(void* dst, const void* src, std::uint32_t len) {
  auto* const to = static_cast<bmove_detail::byte*>(dst);
  const auto* const from = static_cast<const bmove_detail::byte*>(src);
  bmove_detail::copy_close_tbl(to, from, len, static_cast<std::size_t>(to - from));
  return dst;
}

constexpr std::uint32_t block = 256;
const std::vector<std::ptrdiff_t> close_distances = {1, 2, 3};
// Every source address mod 64, so every destination address mod 16 and 4.
constexpr std::size_t every_alignment = placement_line;

// Every length up to three blocks and a chunk: each length below a chunk,
// every remainder mod the distances below a block, and one to three blocks
// with each rest after them.
std::vector<std::uint32_t> every_length_to_three_blocks() {
  std::vector<std::uint32_t> out;
  for (std::uint32_t len = 0; len <= 3 * block + 16; ++len) {
    out.push_back(len);
  }
  return out;
}

// Many blocks, with no rest, a rest below a chunk and a rest of chunks.
const std::vector<std::uint32_t> many_blocks = {4096,      4096 + 1,   4096 + 15, 4096 + 16,
                                                4096 + 17, 4096 + 255, 65536 + 77};

struct Model {
  const char* name;
  placement_copy* copy;
};
const Model models[] = {{"the definition", oracle_bmove}, {"the reference", bmove_reference}};

void expect_same_bytes(const std::vector<std::uint32_t>& lengths) {
  PlacementBuffers buffers;
  for (const Model& model : models) {
    SCOPED_TRACE(model.name);
    const placement_sweep sweep{lengths.data(), lengths.size(), close_distances.data(),
                                close_distances.size(), every_alignment};
    placement failed{};
    placement_outcome outcome{};
    ASSERT_TRUE(
        placement_sweep_check(buffers.get(), copy_by_tbl, model.copy, &sweep, &failed, &outcome))
        << describe(failed, outcome);
  }
}

TEST(CloseByTbl, LeavesWhatTheDefinitionLeavesAtEveryLengthToThreeBlocks) {
  expect_same_bytes(every_length_to_three_blocks());
}

TEST(CloseByTbl, LeavesWhatTheDefinitionLeavesOverManyBlocks) { expect_same_bytes(many_blocks); }

// The run from the source's first byte to the destination's last flush
// against the inaccessible page before it, and against the one after it: a
// window loaded below the source, or a chunk stored past the destination,
// faults.
TEST(CloseByTbl, TouchesNothingPastTheRanges) {
  std::vector<std::uint32_t> lengths;
  for (std::uint32_t len = 0; len <= block + 40; ++len) {
    lengths.push_back(len);
  }
  for (const std::uint32_t len : {511U, 512U, 513U, 527U, 528U, 529U, 4096U + 3}) {
    lengths.push_back(len);
  }
  GuardedPages pages(4096 + 3 + 3);
  PlacementBuffers buffers;
  for (const std::ptrdiff_t distance : close_distances) {
    for (const std::uint32_t len : lengths) {
      for (const bool flush_right : {false, true}) {
        placement call{len, 0, distance};
        placement_outcome outcome{};
        ASSERT_TRUE(placement_check_within(buffers.get(), copy_by_tbl, oracle_bmove, &call,
                                           pages.start(), pages.end(), flush_right, &outcome))
            << describe(call, outcome) << ", flush " << (flush_right ? "right" : "left");
      }
    }
  }
}

}  // namespace
