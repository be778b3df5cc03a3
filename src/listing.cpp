#include "listing.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t field_width = 4;
constexpr std::size_t per_line = 10;
constexpr std::size_t chunk_size = std::size_t{1} << 16;
// An element is formatted in a scratch field and copied out whole, a fixed
// number of bytes at a time, so the chunk keeps that much room at its end.
constexpr std::size_t scratch_size = 16;
// "-2147483648" is the longest value: 11 characters.
constexpr std::size_t max_value_size = 11;
static_assert(max_value_size + 1 <= scratch_size);

// "00" to "99", so that digits are produced two at a time.
constexpr std::array<char, 200> digit_pairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

bool write_chunk(std::FILE* out, const char* chunk, std::size_t size) {
  return size == 0 || std::fwrite(chunk, 1, size, out) == size;
}

// Puts the two digits of pair (below 100) just before first.
char* put_pair(char* first, std::size_t pair) {
  first -= 2;
  std::memcpy(first, &digit_pairs[2 * pair], 2);
  return first;
}

// Lays down the digits of value, and a minus sign if it is negative, so
// that they end just before end, with spaces in the scratch_size bytes before
// end that they do not take. Returns where they start.
char* format_value(char* end, std::int32_t value) {
  std::memset(end - scratch_size, ' ', scratch_size);
  char* first = end;
  // Negating in unsigned arithmetic keeps INT32_MIN well defined.
  std::uint32_t magnitude =
      value < 0 ? 0U - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  while (magnitude >= 100) {
    first = put_pair(first, magnitude % 100);
    magnitude /= 100;
  }
  if (magnitude >= 10) {
    first = put_pair(first, magnitude);
  } else {
    *--first = static_cast<char>('0' + magnitude);
  }
  if (value < 0) {
    *--first = '-';
  }
  return first;
}

// Adds one to the non-negative number whose digits end just before end and
// are preceded by a space (no digits at all stand for 0). Returns where its
// digits now start.
char* step_value(char* first, char* end) {
  char* digit = end - 1;
  while (*digit == '9') {
    *digit-- = '0';
  }
  if (*digit == ' ') {
    *digit = '1';
    return digit;
  }
  ++*digit;
  return first;
}

char* put_char(char* at, char c) {
  static constexpr char blank_field[field_width + 1] = "    ";
  std::memcpy(at, blank_field, field_width);
  at[field_width - 1] = c;
  return at + field_width;
}

// Formats each element with put into a chunk, adds its separator, and
// writes the chunk out whenever it could not take one more element.
template <typename Element, typename Put>
bool write_elements(std::FILE* out, const Element* elements, std::size_t count, Put put) {
  char chunk[chunk_size];
  char* const chunk_full = chunk + chunk_size - scratch_size;
  char* at = chunk;
  std::size_t column = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (at > chunk_full) {
      if (!write_chunk(out, chunk, static_cast<std::size_t>(at - chunk))) {
        return false;
      }
      at = chunk;
    }
    at = put(at, elements[i]);
    if (++column == per_line) {
      *at++ = '\n';
      column = 0;
    } else {
      *at++ = ' ';
    }
  }
  return write_chunk(out, chunk, static_cast<std::size_t>(at - chunk));
}

}  // namespace

bool write_listing(std::FILE* out, const std::int32_t* values, std::size_t count) {
  // The last value's text stays in the scratch, so that for a value one above
  // it, as in a listing of 0 to N-1, only the units digit is new, and the
  // digits before it step only when it wraps to 0. The units digit goes
  // straight to the output: the scratch, written rarely, is read back at
  // full speed.
  char scratch[2 * scratch_size];
  char* const end = scratch + scratch_size;
  std::int32_t last = 0;
  char* first = format_value(end, last);
  std::memset(end, ' ', scratch_size);
  return write_elements(out, values, count, [&](char* at, std::int32_t value) {
    const bool next = value > 0 && value - 1 == last;
    const auto units = static_cast<char>('0' + value % 10);
    if (!next) {
      first = format_value(end, value);
    } else if (units == '0') {
      first = step_value(first, end - 1);
    }
    last = value;
    // Copied out a fixed number of bytes at a time; the chunk has room.
    char* const field = std::min(first, end - field_width);
    std::memcpy(at, field, scratch_size);
    at += end - field;
    if (next) {
      at[-1] = units;
    }
    return at;
  });
}

bool write_listing(std::FILE* out, const char* chars, std::size_t count) {
  return write_elements(out, chars, count, put_char);
}
