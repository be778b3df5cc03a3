#include "bmove.h"
#include "bmove/reference.h"
#include "bmove/variant.h"
#include "buffers.h"
#include "defined_bmove.h"
#include "guarded_pages.h"
#include "processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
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
    if (!processor::runs(bmove_variant_name())) {
      GTEST_SKIP() << "this processor does not run bmove's " << bmove_variant_name() << " variant";
    }
  }
};
using Bmove = Routine;
using Definition = Routine;

using test_buffers::bytes;

// bmove, its reference and its definition: each copies len bytes from src
// to dst and returns dst.
using copy_function = void*(void*, const void*, std::uint32_t);

constexpr unsigned char canary = 0xA5;
constexpr std::size_t margin = 64;  // canary bytes on each side of a destination

// Bytes that differ from their neighbours and from the canary, so a byte
// copied from the wrong place or not copied at all shows.
bytes pattern(std::size_t size, unsigned seed) {
  bytes out(size);
  for (std::size_t i = 0; i < size; ++i) {
    out[i] = static_cast<unsigned char>((i * 7 + seed) % 251);
  }
  return out;
}

const std::uint32_t lengths[] = {0,   1,   2,   3,   4,   5,    7,    255,  256,  257,
                                 258, 259, 511, 512, 513, 1000, 1023, 4096, 4099, 65536 + 77};

TEST_F(Bmove, CopiesEveryLengthAtEveryAlignmentPairing) {
  for (const std::uint32_t len : lengths) {
    for (std::size_t dst_offset = 0; dst_offset < 4; ++dst_offset) {
      for (std::size_t src_offset = 0; src_offset < 4; ++src_offset) {
        SCOPED_TRACE(testing::Message() << "len " << len << ", dst % 4 = " << dst_offset
                                        << ", src % 4 = " << src_offset);
        // Heap blocks start at least 16-aligned, so the offsets set the pairing.
        const bytes source = pattern(len + 4, 1);
        bytes target(len + 4 + 2 * margin, canary);
        const unsigned char* src = source.data() + src_offset;
        unsigned char* dst = target.data() + margin + dst_offset;
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(dst) % 4, dst_offset);
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(src) % 4, src_offset);

        EXPECT_EQ(bmove(dst, src, len), dst);

        EXPECT_EQ(std::memcmp(dst, src, len), 0);
        for (unsigned char* p = target.data(); p < dst; ++p) {
          ASSERT_EQ(*p, canary) << "byte " << dst - p << " before the destination";
        }
        for (unsigned char* p = dst + len; p < target.data() + target.size(); ++p) {
          ASSERT_EQ(*p, canary) << "byte " << p - (dst + len) << " after the destination";
        }
        EXPECT_EQ(source, pattern(len + 4, 1)) << "the source changed";
      }
    }
  }
}

TEST_F(Bmove, ZeroLengthTouchesNothingAndReturnsTheDestination) {
  bytes buffer(8, canary);
  for (std::size_t offset = 0; offset < 4; ++offset) {
    EXPECT_EQ(bmove(buffer.data() + offset, buffer.data() + 4, 0), buffer.data() + offset);
  }
  EXPECT_EQ(buffer, bytes(8, canary));
  // Nothing is read or written, so no range is needed at all.
  EXPECT_EQ(bmove(nullptr, nullptr, 0), nullptr);
}

// Destination below an overlapping source: the copy runs upward, so every
// byte is read before anything lands on it.
TEST_F(Bmove, DestinationBelowOverlappingSourceGetsTheOldBytes) {
  const std::size_t shifts[] = {1, 2, 3, 4, 5, 7, 128, 255, 256, 257};
  for (const std::uint32_t len : lengths) {
    for (const std::size_t shift : shifts) {
      for (std::size_t dst_offset = 0; dst_offset < 4; ++dst_offset) {
        SCOPED_TRACE(testing::Message()
                     << "len " << len << ", shift " << shift << ", dst % 4 = " << dst_offset);
        bytes buffer = pattern(len + shift + 4, 3);
        const bytes before = buffer;
        unsigned char* dst = buffer.data() + dst_offset;
        unsigned char* src = dst + shift;

        EXPECT_EQ(bmove(dst, src, len), dst);

        ASSERT_EQ(std::memcmp(dst, before.data() + dst_offset + shift, len), 0);
        // Bytes of the source past the end of the destination keep their values.
        ASSERT_EQ(std::memcmp(dst + len, before.data() + dst_offset + len,
                              buffer.size() - dst_offset - len),
                  0);
      }
    }
  }
}

TEST_F(Bmove, DestinationEqualToSourceLeavesMemoryUnchanged) {
  for (const std::uint32_t len : lengths) {
    for (std::size_t offset = 0; offset < 4; ++offset) {
      SCOPED_TRACE(testing::Message() << "len " << len << ", offset " << offset);
      bytes buffer = pattern(len + 4, 5);
      const bytes before = buffer;
      unsigned char* p = buffer.data() + offset;
      EXPECT_EQ(bmove(p, p, len), p);
      EXPECT_EQ(buffer, before);
    }
  }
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
    copy_function* copy;
  } routines[] = {
      {"bmove", bmove},
      {"the reference", bmove_reference},
      {"the definition", oracles::defined_bmove},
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
// leave, for every input, overlapping ranges in either direction included:
// the bytes the reference leaves, and those the definition (built apart from
// the reference, from the shape of each block) leaves. Each case puts the
// source and the destination in one buffer, runs one routine on one copy of
// the buffer and the other on another, and compares the two copies whole.

// One call: where the source starts and where the destination lies from it.
struct Placement {
  std::uint32_t len;
  std::size_t source_alignment;  // source address mod cache_line
  std::ptrdiff_t distance;       // destination address minus source address
};

// The calls of one sweep: every length with every distance at every source
// alignment from 0 to source_alignments - 1.
struct Sweep {
  const char* name;
  std::vector<std::uint32_t> lengths;
  std::vector<std::ptrdiff_t> distances;
  std::size_t source_alignments;
};

using test_buffers::cache_line;
// Bytes left alone on each side of both ranges, where a stray write shows.
constexpr std::size_t outside = 64;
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

const Sweep sweeps[] = {
    {"EveryDistance", telling_lengths, every_distance(), 4},
    {"EveryLength", joined(lengths_up_to(300), lengths_around_blocks()), telling_distances(), 4},
    {"EverySourceAlignment",
     {1, 3, 16, 31, 32, 33, 63, 64, 65, 100, 255, 256, 257, 300, 1000, 4096 + 3},
     telling_distances(),
     cache_line},
    // A destination 1 to 3 bytes above the source gathers each byte from
    // below it, with the blocks' edges and the first block apart: every
    // alignment, through several blocks.
    {"CloseAboveEveryAlignment",
     joined(lengths_up_to(20), {255, 256, 257, 258, 259, 260, 300, 511, 512, 513, 514, 515, 767,
                                768, 769, 1023, 1024, 1025, 1026, 1027, 1100, 1279, 1280, 1281}),
     both_ways({1, 2, 3}),
     cache_line},
};

void PrintTo(const Sweep& sweep, std::ostream* out) { *out << sweep.name; }

// "+ 5" or "- 5".
std::string signed_offset(std::ptrdiff_t offset) {
  return (offset < 0 ? "- " : "+ ") + std::to_string(offset < 0 ? -offset : offset);
}

std::string describe(const Placement& p) {
  return "len " + std::to_string(p.len) + ", source at " + std::to_string(p.source_alignment) +
         " mod 64, destination at source " + signed_offset(p.distance);
}

// What a call left: whether the routine tried returned its destination, and
// the first byte, counted from the destination, where its buffer differs from
// the model's.
struct Outcome {
  bool returned_dst;
  std::optional<std::ptrdiff_t> first_difference;
};

class EveryPlacement : public Routine, public testing::WithParamInterface<Sweep> {
 protected:
  void SetUp() override {
    Routine::SetUp();
    if (IsSkipped()) {
      return;
    }
    const Sweep& sweep = GetParam();
    const std::uint32_t len = *std::max_element(sweep.lengths.begin(), sweep.lengths.end());
    const auto [nearest, farthest] =
        std::minmax_element(sweep.distances.begin(), sweep.distances.end());
    const std::size_t capacity =
        source_offset(*nearest, sweep.source_alignments) + above(*farthest) + len + outside;
    noise_ = test_buffers::noise(capacity, 0x9E3779B9);
    actual_.resize(capacity + cache_line);
    expected_.resize(capacity + cache_line);
  }

  // Every placement of the sweep, up to the first where the two differ.
  void expect_same_bytes(copy_function* tried, copy_function* model) {
    const Sweep& sweep = GetParam();
    for (const std::uint32_t len : sweep.lengths) {
      for (const std::ptrdiff_t distance : sweep.distances) {
        for (std::size_t alignment = 0; alignment < sweep.source_alignments; ++alignment) {
          const Placement placement{len, alignment, distance};
          const Outcome outcome = run(tried, model, placement);
          ASSERT_FALSE(outcome.first_difference.has_value())
              << describe(placement) << ": the first wrong byte is at destination "
              << signed_offset(*outcome.first_difference);
          ASSERT_TRUE(outcome.returned_dst) << describe(placement);
        }
      }
    }
  }

 private:
  // Makes the call in both copies of the buffer and compares them whole.
  Outcome run(copy_function* tried, copy_function* model, const Placement& p) {
    const std::size_t source_at = source_offset(p.distance, p.source_alignment);
    const std::size_t destination_at = source_at + static_cast<std::size_t>(p.distance);
    const std::size_t size = source_at + above(p.distance) + p.len + outside;
    unsigned char* const actual = test_buffers::line_aligned(actual_);
    unsigned char* const expected = test_buffers::line_aligned(expected_);
    std::memcpy(actual, noise_.data(), size);
    std::memcpy(expected, noise_.data(), size);

    Outcome outcome{};
    outcome.returned_dst =
        tried(actual + destination_at, actual + source_at, p.len) == actual + destination_at;
    model(expected + destination_at, expected + source_at, p.len);

    if (std::memcmp(actual, expected, size) != 0) {
      const unsigned char* const wrong = std::mismatch(actual, actual + size, expected).first;
      outcome.first_difference = wrong - (actual + destination_at);
    }
    return outcome;
  }

  static std::size_t above(std::ptrdiff_t distance) {
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(distance, 0));
  }
  // The source on the given alignment, with room below it for a destination
  // below it and for the untouched bytes.
  static std::size_t source_offset(std::ptrdiff_t distance, std::size_t alignment) {
    const std::size_t below = static_cast<std::size_t>(std::max<std::ptrdiff_t>(-distance, 0));
    return (outside + below + cache_line - 1) / cache_line * cache_line + alignment;
  }

  bytes noise_;
  bytes actual_;
  bytes expected_;
};

TEST_P(EveryPlacement, BmoveLeavesWhatTheReferenceLeaves) {
  expect_same_bytes(bmove, bmove_reference);
}

// Run in every build of the routine's tests, with bmove's test above: what
// the reference leaves is what every variant of bmove must leave.
TEST_P(EveryPlacement, TheReferenceLeavesWhatTheDefinitionLeaves) {
  expect_same_bytes(bmove_reference, oracles::defined_bmove);
}

INSTANTIATE_TEST_SUITE_P(Bmove, EveryPlacement, testing::ValuesIn(sweeps),
                         [](const testing::TestParamInfo<Sweep>& info) { return info.param.name; });

using test_buffers::GuardedPages;

// Each range is placed flush against the guard page before it or the one
// after it. Lengths of every residue mod 4 put the flush-right ranges at every
// alignment, so a wide move that strays past either end faults.
TEST_F(Bmove, NeverTouchesABytePastEitherRange) {
  const std::uint32_t guarded_lengths[] = {1,   2,   3,   4,    255,  256,  257,  258,
                                           259, 511, 999, 1000, 1001, 1002, 4095, 8192 + 3};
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
        const bytes expected = pattern(len, len);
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
  const std::size_t distances[] = {1,  2,  3,   4,   5,   15,  17,  33,  63,
                                   64, 65, 100, 129, 255, 256, 257, 1000};
  const std::uint32_t guarded_lengths[] = {7, 64, 255, 300, 700, 1025, 4099, 9000 + 1};
  constexpr std::size_t most = 1000 + 9000 + 1;
  GuardedPages pages(most);
  // The model's copy at the same address mod 64: the blocks' shapes follow
  // the destination's address.
  bytes model(most + 2 * cache_line);
  for (const std::size_t distance : distances) {
    for (const std::uint32_t len : guarded_lengths) {
      if (distance >= len) {
        continue;
      }
      const std::size_t span = distance + len;
      for (const bool flush_right : {false, true}) {
        SCOPED_TRACE(testing::Message() << "distance " << distance << ", len " << len << ", flush "
                                        << (flush_right ? "right" : "left"));
        unsigned char* const src = flush_right ? pages.end() - span : pages.start();
        unsigned char* const expected =
            test_buffers::line_aligned(model) + reinterpret_cast<std::uintptr_t>(src) % cache_line;
        const bytes before = test_buffers::noise(span, static_cast<std::uint32_t>(span));
        std::memcpy(src, before.data(), span);
        std::memcpy(expected, before.data(), span);
        bmove_reference(expected + distance, expected, len);

        EXPECT_EQ(bmove(src + distance, src, len), src + distance);
        ASSERT_EQ(std::memcmp(src, expected, span), 0);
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
