#ifndef BMOVE_DEMO_LISTING_FIELDS_H
#define BMOVE_DEMO_LISTING_FIELDS_H

// The fields of a listing, laid down by the listing writer and by its path
// for hundreds of values counting up: each value right-aligned in a field of
// field_width characters (wider values in full), ten to a line.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace listing_fields {

constexpr std::size_t field_width = 4;
constexpr std::size_t per_line = 10;
// "-2147483648" is the longest value: 11 characters; "2147483647" the
// longest that is not negative.
constexpr std::size_t max_value_size = 11;
constexpr std::size_t max_non_negative_size = 10;

inline char separator_after(std::size_t column) { return column + 1 == per_line ? '\n' : ' '; }

// "00" to "99", so that digits are produced two at a time.
inline constexpr std::array<char, 200> digit_pairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Puts the two digits of pair (below 100) just before first.
inline char* put_pair(char* first, std::size_t pair) {
  first -= 2;
  std::memcpy(first, &digit_pairs[2 * pair], 2);
  return first;
}

inline constexpr std::array<std::uint32_t, 9> powers_of_ten = {
    10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// The number of decimal digits of magnitude, counted without a branch that
// could be mispredicted.
inline std::size_t digit_count(std::uint32_t magnitude) {
  const auto powers_reached =
      std::count_if(powers_of_ten.begin(), powers_of_ten.end(),
                    [magnitude](std::uint32_t power) { return magnitude >= power; });
  return 1 + static_cast<std::size_t>(powers_reached);
}

// Writes the digits of magnitude so that they end just before end; returns
// where they start.
inline char* put_digits(char* end, std::uint32_t magnitude) {
  char* first = end;
  while (magnitude >= 100) {
    first = put_pair(first, magnitude % 100);
    magnitude /= 100;
  }
  if (magnitude >= 10) {
    return put_pair(first, magnitude);
  }
  *--first = static_cast<char>('0' + magnitude);
  return first;
}

// Writes value right-aligned in a field of field_width characters, or in full
// if it is wider, and returns where the field ends. The text goes straight
// where it belongs, in stores alone: a load of bytes just stored one or two
// at a time would wait for them.
inline char* put_value(char* at, std::int32_t value) {
  static constexpr char blank_field[field_width + 1] = "    ";
  // Negating in unsigned arithmetic keeps INT32_MIN well defined.
  const std::uint32_t magnitude =
      value < 0 ? 0U - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  const std::size_t size = digit_count(magnitude) + (value < 0 ? 1 : 0);
  std::memcpy(at, blank_field, field_width);
  char* const end = at + std::max(field_width, size);
  char* const digits = put_digits(end, magnitude);
  if (value < 0) {
    digits[-1] = '-';
  }
  return end;
}

}  // namespace listing_fields

#endif
