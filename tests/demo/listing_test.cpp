#include "demo/listing.h"
#include "printf_listing.h"
#include "temporary_stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What a listing writes through a file, which gets all but the last chunk
// straight from the listing.
template <typename Element>
std::string listing_through_file(const std::vector<Element>& elements) {
  std::FILE* file = test_streams::temporary_stream();
  EXPECT_NE(file, nullptr);
  EXPECT_TRUE(write_listing(file, elements.data(), elements.size()));
  std::rewind(file);
  std::string text;
  for (int c = 0; (c = std::fgetc(file)) != EOF;) {
    text += static_cast<char>(c);
  }
  std::fclose(file);
  return text;
}

// Collects what a listing writes: once through a stream without a
// descriptor, which takes every chunk, and once through a file; both must
// agree. Windows has no stream without a descriptor: there the file alone.
template <typename Element>
std::string listing_of(const std::vector<Element>& elements) {
  const std::string from_file = listing_through_file(elements);
#if defined(_WIN32)
  return from_file;
#else
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* memory = open_memstream(&data, &size);
  EXPECT_NE(memory, nullptr);
  EXPECT_TRUE(write_listing(memory, elements.data(), elements.size()));
  std::fclose(memory);
  std::string text(data, size);
  std::free(data);
  EXPECT_EQ(from_file, text);
  return text;
#endif
}

using oracles::printf_listing;

TEST(WriteListing, LaysOutIntegersTenToALineInFieldsOfFour) {
  EXPECT_EQ(listing_of(std::vector<std::int32_t>{}), "");
  EXPECT_EQ(listing_of(std::vector<std::int32_t>{0}), "   0 ");
  EXPECT_EQ(listing_of(std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
            "   0    1    2    3    4    5    6    7    8    9\n  10 ");
}

TEST(WriteListing, WritesWideAndNegativeValuesInFull) {
  const std::vector<std::int32_t> values = {
      -1, -999, -1000, 9999, 10000, 123456, -12345, INT32_MAX, INT32_MIN, 7, 0, 99, -9};
  EXPECT_EQ(listing_of(values), printf_listing(values));
}

// Runs of consecutive values across every change in the number of digits,
// into and out of negative values, and back to shorter values.
TEST(WriteListing, StepsThroughRunsOfConsecutiveValues) {
  std::vector<std::int32_t> values;
  const std::int32_t run_starts[] = {-3, 7, 97, 997, 9997, 99997, 999999997, INT32_MAX - 4, 5};
  for (const std::int32_t start : run_starts) {
    for (std::int32_t step = 0; step < 5; ++step) {
      values.push_back(start + step);
    }
    values.push_back(start == 5 ? INT32_MIN : 123);
  }
  EXPECT_EQ(listing_of(values), printf_listing(values));
}

// Hundreds of consecutive values from a multiple of 100, as in a listing of
// 0 to N-1, one after the other in a single listing: the first hundred and
// those after it, every change of thousand, ten-thousand and number of
// digits, hundreds seen before, the largest values and a run that wraps
// past them to the smallest, negative values, runs that start inside a line
// and a hundred with a value missing.
TEST(WriteListing, StepsThroughHundredsOfConsecutiveValues) {
  struct Run {
    std::int32_t start;
    std::size_t length;
    std::size_t column;  // where in its line the run starts
  };
  const Run runs[] = {
      {0, 250, 0},     {700, 300, 0},       {300, 200, 0},        {9800, 400, 0},
      {12300, 100, 0}, {45600, 100, 0},     {12400, 150, 0},      {1000, 100, 0},
      {99900, 200, 0}, {999999900, 200, 0}, {2147483500, 100, 0}, {2147483600, 100, 0},
      {-300, 200, 0},  {500, 100, 5},       {600, 100, 3},        {4200, 60, 0},
      {4261, 39, 0},   {4300, 100, 9},      {0, 100, 0},
  };
  constexpr std::int32_t filler = -7;
  std::vector<std::int32_t> values;
  for (const Run& run : runs) {
    while (values.size() % 10 != run.column) {
      values.push_back(filler);
    }
    for (std::size_t step = 0; step < run.length; ++step) {
      // Counted in unsigned arithmetic, so that a run may wrap.
      values.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(run.start) + step));
    }
  }
  EXPECT_EQ(listing_of(values), printf_listing(values));
}

TEST(WriteListing, MatchesTheReferenceAcrossManyChunks) {
  std::vector<std::int32_t> values(200003);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // A run of consecutive values, broken now and then by unrelated ones.
    values[i] =
        i % 977 == 0 ? static_cast<std::int32_t>(i * 2654435761U) : static_cast<std::int32_t>(i);
  }
  EXPECT_EQ(listing_of(values), printf_listing(values));
}

TEST(WriteListing, WritesCharactersAsThemselves) {
  EXPECT_EQ(listing_of(std::vector<char>{}), "");
  EXPECT_EQ(listing_of(std::vector<char>(3, 'x')), "   x    x    x ");
  EXPECT_EQ(listing_of(std::vector<char>{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}),
            "   a    b    c    d    e    f    g    h    i    j\n");
  const std::vector<char> many(100001, 'x');
  EXPECT_EQ(listing_of(many), printf_listing(many));
}

TEST(WriteListing, ReportsAStreamThatCannotBeWritten) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  const std::vector<std::int32_t> values(100000, 1);
  errno = 0;
  EXPECT_FALSE(write_listing(full, values.data(), values.size()));
  EXPECT_EQ(errno, ENOSPC);
  std::fclose(full);
}

}  // namespace
