#include "bmove.h"
#include "bmove/reference.h"
#include "bmove/variant.h"
#include "cxx_support.h"
#include "oracle.h"
#include "placement.h"
#include "processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Every test here runs the routine under test. Where that is a variant this
// processor cannot run (a build of one variant alone), each test skips
// itself, and is reported as skipped, not as passed.
class Routine : public testing::Test {
 protected:
  void SetUp() override {
    if (!processor_runs(bmove_variant_name())) {
      GTEST_SKIP() << "this processor does not run bmove's " << bmove_variant_name() << " variant";
    }
  }
};
using Bmove = Routine;
using Definition = Routine;

using bytes = std::vector<unsigned char>;

constexpr unsigned char canary = 0xA5;

TEST_F(Bmove, ZeroLengthTouchesNothingAndReturnsTheDestination) {
  bytes buffer(8, canary);
  for (std::size_t offset = 0; offset < 4; ++offset) {
    EXPECT_EQ(bmove(buffer.data() + offset, buffer.data() + 4, 0), buffer.data() + offset);
  }
  EXPECT_EQ(buffer, bytes(8, canary));
  // Nothing is read or written, so no range is needed at all.
  EXPECT_EQ(bmove(nullptr, nullptr, 0), nullptr);
}

// Calls whose outcome was worked out by hand from the definition: one block
// and four bytes more, the destination 1, 2, 3 and 5 bytes above the source,
// in a buffer that starts at a multiple of 4 and whose byte i held i mod 256.
// Closer than a word, each move reads bytes the moves before it wrote; 5
// bytes apart, every move reads bytes already final, so the first five
// repeat.
struct WorkedCall {
  std::size_t distance;
  std::vector<int> head;       // bytes 0 to 15 afterwards
  std::vector<int> block_end;  // bytes 252 to 267 afterwards: the end of the
                               // block, the bytes after it and the first
                               // bytes past the destination
};

const WorkedCall worked_calls[] = {
    // byte, 16-bit unit, 63 words, byte; then 4 bytes
    {1,
     {0, 0, 0, 2, 2, 4, 5, 6, 6, 8, 9, 10, 10, 12, 13, 14},
     {250, 252, 253, 254, 254, 254, 254, 254, 254, 5, 6, 7, 8, 9, 10, 11}},
    // 16-bit unit, 63 words, 16-bit unit; then 4 bytes
    {2,
     {0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13},
     {248, 249, 252, 253, 252, 253, 252, 253, 252, 253, 6, 7, 8, 9, 10, 11}},
    // byte, 63 words, 16-bit unit, byte; then 4 bytes
    {3,
     {0, 1, 2, 0, 1, 2, 0, 4, 2, 0, 4, 8, 0, 4, 8, 12},
     {240, 244, 248, 252, 244, 248, 252, 244, 248, 252, 244, 7, 8, 9, 10, 11}},
    // byte, 16-bit unit, 63 words, byte; then 4 bytes
    {5,
     {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0},
     {2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 9, 10, 11}},
};

TEST_F(Definition, LeavesTheBytesWorkedOutByHandForADestinationJustAboveItsSource) {
  constexpr std::uint32_t len = 256 + 4;
  constexpr std::size_t buffer_size = 272;
  constexpr std::size_t head_size = 16;
  constexpr std::size_t block_end_at = 252;
  const struct {
    const char* name;
    placement_copy* copy;
  } routines[] = {
      {"bmove", bmove},
      {"the reference", bmove_reference},
      {"the definition", oracle_bmove},
  };
  for (const WorkedCall& call : worked_calls) {
    for (const auto& routine : routines) {
      SCOPED_TRACE(testing::Message()
                   << routine.name << ", destination " << call.distance << " above the source");
      alignas(4) unsigned char buffer[buffer_size];
      for (std::size_t i = 0; i < buffer_size; ++i) {
        buffer[i] = static_cast<unsigned char>(i);
      }

      routine.copy(buffer + call.distance, buffer, len);

      EXPECT_EQ(std::vector<int>(buffer, buffer + head_size), call.head);
      EXPECT_EQ(
          std::vector<int>(buffer + block_end_at, buffer + block_end_at + call.block_end.size()),
          call.block_end);
    }
  }
}

// bmove must leave exactly the bytes that its moves in their defining order
// leave, for every input, overlapping ranges in either direction included,
// and so must its reference, which nothing in the library calls: each is
// held against the definition (oracle_bmove, written apart from the library
// from the shape of each block). Where the destination lies apart from the source, at it or
// below it, that is the bytes the source held before the call, and one row
// holds them against that, stated on its own. Each case puts the source and
// the destination in one buffer, runs the routine on one copy of the buffer
// and the model on another, and compares the two copies whole.

// The calls of one sweep: every length with every distance at every source
// alignment from 0 to source_alignments - 1, and what they must leave.
struct Sweep {
  const char* name;
  std::vector<std::uint32_t> lengths;
  std::vector<std::ptrdiff_t> distances;
  std::size_t source_alignments;
  placement_copy* model;
};

constexpr std::uint32_t block = 256;
constexpr std::uint32_t longest = 5000;
constexpr std::ptrdiff_t every_distance_up_to = 600;
constexpr std::ptrdiff_t far_distances[] = {1000, 4096, 4096 + 3};

std::vector<std::uint32_t> lengths_up_to(std::uint32_t last) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t len = 0; len <= last; ++len) {
    out.push_back(len);
  }
  return out;
}

// Lengths a few bytes either side of every whole number of blocks, and a
// spread between them.
std::vector<std::uint32_t> lengths_around_blocks() {
  constexpr std::uint32_t near = 3;
  std::vector<std::uint32_t> out;
  for (std::uint32_t whole = block; whole + near <= longest; whole += block) {
    for (std::uint32_t len = whole - near; len <= whole + near; ++len) {
      out.push_back(len);
    }
  }
  for (const std::uint32_t len : {1000U, 1500U, 2500U, 3000U, 3333U, 4000U, 4500U, longest}) {
    out.push_back(len);
  }
  return out;
}

std::vector<std::uint32_t> joined(std::vector<std::uint32_t> a,
                                  const std::vector<std::uint32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each distance below and above the source, and 0.
std::vector<std::ptrdiff_t> both_ways(const std::vector<std::ptrdiff_t>& distances) {
  std::vector<std::ptrdiff_t> out{0};
  for (const std::ptrdiff_t distance : distances) {
    out.push_back(-distance);
    out.push_back(distance);
  }
  return out;
}

std::vector<std::ptrdiff_t> every_distance() {
  std::vector<std::ptrdiff_t> out;
  for (std::ptrdiff_t distance = 1; distance <= every_distance_up_to; ++distance) {
    out.push_back(distance);
  }
  out.insert(out.end(), std::begin(far_distances), std::end(far_distances));
  return both_ways(out);
}

// Distances at the edges of a unit, a chunk, a block and a few blocks.
std::vector<std::ptrdiff_t> telling_distances() {
  std::vector<std::ptrdiff_t> out{1,   2,   3,   4,   5,   7,   8,   15,  16,  17,  31,
                                  32,  33,  63,  64,  65,  127, 128, 129, 255, 256, 257,
                                  258, 300, 511, 512, 513, 600, 767, 768, 769};
  out.insert(out.end(), std::begin(far_distances), std::end(far_distances));
  return both_ways(out);
}

// Lengths at the edges of a unit, a chunk and a block or three.
const std::vector<std::uint32_t> telling_lengths = {
    0,   1,   2,   3,   4,   5,   7,   8,   9,   15,   16,   17,   31,   32,
    33,  63,  64,  65,  100, 127, 128, 129, 200, 255,  256,  257,  258,  259,
    300, 511, 512, 513, 600, 767, 768, 769, 900, 1000, 1023, 1024, 1025, 1300};

// Lengths around a block and a few pages, for the copies whose result is
// the source's old bytes.
constexpr std::uint32_t longest_of_old_bytes = 65536 + 77;
const std::vector<std::uint32_t> old_bytes_lengths = {
    0,   1,   2,   3,   4,   5,    7,    255,  256,  257,
    258, 259, 511, 512, 513, 1000, 1023, 4096, 4099, longest_of_old_bytes};

// The destination at the source, below it overlapping, and apart from it
// beyond the longest of those lengths either way, at each residue mod 4.
std::vector<std::ptrdiff_t> at_below_or_apart() {
  std::vector<std::ptrdiff_t> out{0, -1, -2, -3, -4, -5, -7, -128, -255, -256, -257};
  for (std::ptrdiff_t residue = 0; residue < 4; ++residue) {
    const std::ptrdiff_t apart = std::ptrdiff_t{longest_of_old_bytes} + residue;
    out.push_back(apart);
    out.push_back(-apart);
  }
  return out;
}

const Sweep sweeps[] = {
    {"EveryDistance", telling_lengths, every_distance(), 4, oracle_bmove},
    {"EveryLength", joined(lengths_up_to(300), lengths_around_blocks()), telling_distances(), 4,
     oracle_bmove},
    {"EverySourceAlignment",
     {1, 3, 16, 31, 32, 33, 63, 64, 65, 100, 255, 256, 257, 300, 1000, 4096 + 3},
     telling_distances(),
     placement_line,
     oracle_bmove},
    // A destination 1 to 3 bytes above the source gathers each byte from
    // below it, with the blocks' edges and the first block apart: every
    // alignment, through several blocks.
    {"CloseAboveEveryAlignment",
     joined(lengths_up_to(20),
            {255, 256, 257, 258,  259,  260,  300,  511,  512,  513,  514,  515,
             767, 768, 769, 1023, 1024, 1025, 1026, 1027, 1100, 1279, 1280, 1281}),
     both_ways({1, 2, 3}), placement_line, oracle_bmove},
    {"TheSourcesOldBytes", old_bytes_lengths, at_below_or_apart(), 4, oracle_old_bytes},
};

void PrintTo(const Sweep& sweep, std::ostream* out) { *out << sweep.name; }

class EveryPlacement : public Routine, public testing::WithParamInterface<Sweep> {
 protected:
  // Every placement of the sweep, up to the first where the two differ.
  void expect_same_bytes(placement_copy* tried) {
    const Sweep& row = GetParam();
    const placement_sweep sweep{row.lengths.data(), row.lengths.size(), row.distances.data(),
                                row.distances.size(), row.source_alignments};
    placement failed{};
    placement_outcome outcome{};
    ASSERT_TRUE(placement_sweep_check(buffers_.get(), tried, row.model, &sweep, &failed, &outcome))
        << describe(failed, outcome);
  }

 private:
  PlacementBuffers buffers_;
};

TEST_P(EveryPlacement, BmoveLeavesWhatTheModelLeaves) { expect_same_bytes(bmove); }

// Run in every build of the routine's tests, with bmove's test above: the
// reference leaves what every variant of bmove must leave.
TEST_P(EveryPlacement, TheReferenceLeavesWhatTheModelLeaves) { expect_same_bytes(bmove_reference); }

INSTANTIATE_TEST_SUITE_P(Bmove, EveryPlacement, testing::ValuesIn(sweeps),
                         [](const testing::TestParamInfo<Sweep>& info) { return info.param.name; });

// Each range is placed flush against the guard page before it or the one
// after it. Lengths of every residue mod 4 put the flush-right ranges at every
// alignment, so a wide move that strays past either end faults; the ends of
// each class of short length do the same for every move of the short copies
// (a masked move's lanes past the range lie in the guard page).
TEST_F(Bmove, NeverTouchesABytePastEitherRange) {
  const std::uint32_t guarded_lengths[] = {
      1,   2,   3,   4,   7,   8,   15,  16,  17,  31,  32,   33,   63,   64,   65,      128,
      129, 255, 256, 257, 258, 259, 511, 512, 513, 999, 1000, 1001, 1002, 4095, 8192 + 3};
  for (const std::uint32_t len : guarded_lengths) {
    GuardedPages source_pages(len);
    GuardedPages target_pages(len);
    for (const bool src_at_end : {false, true}) {
      for (const bool dst_at_end : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << "len " << len << ", source flush " << (src_at_end ? "right" : "left")
                     << ", destination flush " << (dst_at_end ? "right" : "left"));
        unsigned char* src = src_at_end ? source_pages.end() - len : source_pages.start();
        unsigned char* dst = dst_at_end ? target_pages.end() - len : target_pages.start();
        bytes expected(len);
        oracle_fill(expected.data(), len, len);
        std::memcpy(src, expected.data(), len);

        EXPECT_EQ(bmove(dst, src, len), dst);
        EXPECT_EQ(std::memcmp(dst, expected.data(), len), 0);
      }
    }
  }
}

// A destination above an overlapping source: the run from the source's first
// byte to the destination's last is placed flush against the guard page
// before it and against the one after it, so that a load below the source or
// a store past the destination faults. Distances and lengths take the copy
// through each of its ways: the gather from below, copies of the pattern,
// and the fill, narrower and wider than a chunk and a group of chunks.
TEST_F(Bmove, AboveAnOverlappingSourceTouchesNothingPastTheRanges) {
  const std::ptrdiff_t distances[] = {1,  2,  3,   4,   5,   15,  17,  33,  63,
                                      64, 65, 100, 129, 255, 256, 257, 1000};
  const std::uint32_t guarded_lengths[] = {7, 64, 255, 300, 700, 1025, 4099, 9000 + 1};
  GuardedPages pages(1000 + 9000 + 1);
  PlacementBuffers buffers;
  for (const std::ptrdiff_t distance : distances) {
    for (const std::uint32_t len : guarded_lengths) {
      if (std::int64_t{distance} >= std::int64_t{len}) {
        continue;
      }
      for (const bool flush_right : {false, true}) {
        placement call{len, 0, distance};
        placement_outcome outcome{};
        ASSERT_TRUE(placement_check_within(buffers.get(), bmove, oracle_bmove, &call, pages.start(),
                                           pages.end(), flush_right, &outcome))
            << describe(call, outcome) << ", flush " << (flush_right ? "right" : "left");
      }
    }
  }
}

// Lengths past 2^31 are ordinary: nothing may treat them as signed.
#if defined(__SANITIZE_THREAD__)
#define BMOVE_TEST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BMOVE_TEST_THREAD_SANITIZER 1
#endif
#endif

TEST_F(Bmove, CopiesLengthsBeyondTwoGiB) {
#ifdef BMOVE_TEST_THREAD_SANITIZER
  GTEST_SKIP() << "ThreadSanitizer takes minutes over 2 GiB of single-threaded copying; "
                  "every other build runs this";
#endif
  constexpr std::uint32_t len = (std::uint32_t{1} << 31) + 261;
  constexpr std::size_t shift = 3;
  GuardedPages pages(len + shift);
  unsigned char* const dst = pages.start();
  unsigned char* const src = dst + shift;
  // The bytes repeat every 251 bytes, a period that no block size divides.
  constexpr std::size_t period = 251;
  unsigned char periods[2 * period];
  for (std::size_t i = 0; i < sizeof periods; ++i) {
    periods[i] = static_cast<unsigned char>(i % period);
  }
  for (std::size_t at = 0; at < len + shift; at += period) {
    std::memcpy(dst + at, periods, std::min(period, len + shift - at));
  }

  EXPECT_EQ(bmove(dst, src, len), dst);

  std::size_t wrong = 0;
  for (std::size_t at = 0; at < len; at += period) {
    wrong += std::memcmp(dst + at, periods + shift, std::min<std::size_t>(period, len - at)) != 0;
  }
  EXPECT_EQ(wrong, 0U);
}

}  // namespace
