#include "bmove.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

#ifdef BMOVE_TEST_NEEDS_AVX2
// The routine under test was built for AVX2: skip everything elsewhere.
class NeedsAvx2 : public testing::Environment {
 public:
  void SetUp() override {
    if (!__builtin_cpu_supports("avx2")) {
      GTEST_SKIP() << "this processor has no AVX2";
    }
  }
};
testing::Environment* const needs_avx2 = testing::AddGlobalTestEnvironment(new NeedsAvx2);
#endif

using bytes = std::vector<unsigned char>;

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

TEST(Bmove, CopiesEveryLengthAtEveryAlignmentPairing) {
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

TEST(Bmove, ZeroLengthTouchesNothingAndReturnsTheDestination) {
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
TEST(Bmove, DestinationBelowOverlappingSourceGetsTheOldBytes) {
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

TEST(Bmove, DestinationEqualToSourceLeavesMemoryUnchanged) {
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

// A run of pages with an inaccessible page on each side: touching a byte
// just outside [start, end) kills the test.
class GuardedPages {
 public:
  explicit GuardedPages(std::size_t size) {
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    inner_ = (size + page_ - 1) / page_ * page_;
    mapped_ = inner_ + 2 * page_;
    void* base = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
      throw std::runtime_error("mmap failed");
    }
    base_ = static_cast<unsigned char*>(base);
    // Large runs fault in far faster as huge pages; where the kernel says no,
    // small pages do as well.
    madvise(base_, mapped_, MADV_HUGEPAGE);
    if (mprotect(base_, page_, PROT_NONE) != 0 ||
        mprotect(base_ + page_ + inner_, page_, PROT_NONE) != 0) {
      throw std::runtime_error("mprotect failed");
    }
  }
  GuardedPages(const GuardedPages&) = delete;
  GuardedPages& operator=(const GuardedPages&) = delete;
  ~GuardedPages() { munmap(base_, mapped_); }

  unsigned char* start() const { return base_ + page_; }
  unsigned char* end() const { return base_ + page_ + inner_; }

 private:
  std::size_t page_ = 0;
  std::size_t inner_ = 0;
  std::size_t mapped_ = 0;
  unsigned char* base_ = nullptr;
};

// Each range is placed flush against the guard page before it or the one
// after it. Lengths of every residue mod 4 put the flush-right ranges at every
// alignment, so a wide move that strays past either end faults.
TEST(Bmove, NeverTouchesABytePastEitherRange) {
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

// Lengths past 2^31 are ordinary: nothing may treat them as signed.
TEST(Bmove, CopiesLengthsBeyondTwoGiB) {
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
