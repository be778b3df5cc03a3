/*
 * Checks that read_count reads text as atoi does, skipping C-locale white space and stopping at
 * the first non-digit, but gives no value for negative counts or counts above 1073741823.
 */
#include "demo/count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

struct Reading {
  const char* text;
  // Empty where the text must be refused.
  std::optional<std::int32_t> count;
};

TEST(ReadCount, ReadsAsAtoiWouldWithoutOverflowing) {
  // "-0" reads as 0 while "-1" is refused, and leading zeros never make a count overflow.
  const Reading readings[] = {
      {"25", 25},
      {"0", 0},
      {"", 0},
      {"abc", 0},
      {"12abc", 12},
      {"1 2", 1},
      {"0012", 12},
      {"+7", 7},
      {"-0", 0},
      {"  \t\n\v\f\r9", 9},
      {"- 5", 0},
      {"+-3", 0},
      {"--3", 0},
      {"x12", 0},
      {"\xa0"
       "5",
       0},  // only the C locale's white space is skipped
      {"1073741823", 1073741823},
      {"0000000000000001073741823", 1073741823},
      {"-1", std::nullopt},
      {"  -12abc", std::nullopt},
      {"-2147483648", std::nullopt},
      {"1073741824", std::nullopt},
      {"2147483647", std::nullopt},
      {"2147483648", std::nullopt},
      {"4294967296", std::nullopt},
      {"99999999999999999999999999999999999999", std::nullopt},
      {"-99999999999999999999999999999999999999", std::nullopt},
  };
  for (const Reading& reading : readings) {
    EXPECT_EQ(read_count(reading.text), reading.count) << "text \"" << reading.text << '"';
  }
}

}  // namespace
