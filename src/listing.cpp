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
// number of bytes at a time, so whatever receives it has that much room to
// spare.
constexpr std::size_t scratch_size = 16;
// "-2147483648" is the longest value: 11 characters.
constexpr std::size_t max_value_size = 11;
static_assert(max_value_size + 1 <= scratch_size);
// Ten of the longest values, each with its separator.
constexpr std::size_t max_line_size = per_line * (max_value_size + 1);
// A prepared line is copied out this many bytes at a time, whatever its size.
constexpr std::size_t line_copy_size = 128;
static_assert(max_line_size <= line_copy_size);
// The chunk keeps room for one more line before it is written out: the line
// itself, or the fixed-size copies that lay it down.
constexpr std::size_t line_room = std::max(max_line_size + scratch_size, line_copy_size);
// A line of characters: ten fields of 4 characters and their separators.
constexpr std::size_t char_line_size = per_line * (field_width + 1);
constexpr std::size_t char_line_copy_size = 64;
static_assert(char_line_size <= char_line_copy_size && char_line_copy_size <= line_room);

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

char separator_after(std::size_t column) { return column + 1 == per_line ? '\n' : ' '; }

// Hands put_line the elements line by line: the index of the line's first
// element and how many it has (10, fewer for the last line). It lays the line
// down in a chunk and returns where it ends; the chunk is written out
// whenever it could not take one more line.
template <typename PutLine>
bool write_lines(std::FILE* out, std::size_t count, PutLine put_line) {
  char chunk[chunk_size];
  char* const chunk_full = chunk + chunk_size - line_room;
  char* at = chunk;
  for (std::size_t first = 0; first < count; first += per_line) {
    if (at > chunk_full) {
      if (!write_chunk(out, chunk, static_cast<std::size_t>(at - chunk))) {
        return false;
      }
      at = chunk;
    }
    at = put_line(at, first, std::min(per_line, count - first));
  }
  return write_chunk(out, chunk, static_cast<std::size_t>(at - chunk));
}

// Puts the two digits of pair (below 100) just before first.
char* put_pair(char* first, std::size_t pair) {
  first -= 2;
  std::memcpy(first, &digit_pairs[2 * pair], 2);
  return first;
}

// Lays down the digits of value, and a minus sign if it is negative, so
// that they end just before end, with spaces in the scratch_size bytes before
// end that they do not take. Returns where the field of value starts: its
// text, or the field_width bytes before end if that is shorter.
char* format_field(char* end, std::int32_t value) {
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
  return std::min(first, end - field_width);
}

// Any line of values: each formatted on its own.
char* put_values(char* at, const std::int32_t* values, std::size_t count) {
  char scratch[2 * scratch_size];
  char* const end = scratch + scratch_size;
  for (std::size_t column = 0; column < count; ++column) {
    const char* field = format_field(end, values[column]);
    // Copied out a fixed number of bytes at a time; there is room.
    std::memcpy(at, field, scratch_size);
    at += end - field;
    *at++ = separator_after(column);
  }
  return at;
}

// The largest first value of a run of ten that stays within range.
constexpr std::int32_t max_run_start = INT32_MAX - static_cast<std::int32_t>(per_line - 1);

// Whether the line holds ten values counting up by one from a non-negative
// multiple of ten. Its values then share all their digits but the units, and
// all their digits but the tens and units with every line of the same
// hundred.
bool is_decade(const std::int32_t* values, std::size_t count) {
  const std::int32_t start = values[0];
  if (count != per_line || start < 0 || start % 10 != 0 || start > max_run_start) {
    return false;
  }
  std::uint32_t mismatch = 0;
  for (std::size_t column = 1; column < per_line; ++column) {
    mismatch |= static_cast<std::uint32_t>(values[column]) ^
                static_cast<std::uint32_t>(start + static_cast<std::int32_t>(column));
  }
  return mismatch == 0;
}

// A line of ten values counting up from start (a multiple of ten), laid
// out in full; its size is 10 fields as wide as the field of start, each
// with its separator. Every line of the same hundred differs from it only in
// the tens digit.
struct DecadeLine {
  char text[line_copy_size + scratch_size];
  std::size_t field_size;
  std::size_t size;
  // Out of reach of value / 100 for any value: no line has been laid out yet.
  std::int32_t hundred = -1;
};

void lay_out_decade(DecadeLine& line, std::int32_t start) {
  char scratch[2 * scratch_size];
  char* const end = scratch + scratch_size;
  const char* field = format_field(end, start);
  const auto width = static_cast<std::size_t>(end - field);
  line.field_size = width + 1;
  line.size = per_line * line.field_size;
  line.hundred = start / 100;
  for (std::size_t column = 0; column < per_line; ++column) {
    char* const at = line.text + column * line.field_size;
    // Each copy runs over the start of the next field, laid down after it.
    std::memcpy(at, field, scratch_size);
    at[width - 1] = static_cast<char>('0' + column);
    at[width] = separator_after(column);
  }
}

// Copies the line for the ten values from start out whole, then writes in
// their tens digit (a space below 10).
char* put_decade(char* at, DecadeLine& line, std::int32_t start) {
  if (start / 100 != line.hundred) {
    lay_out_decade(line, start);
  }
  std::memcpy(at, line.text, line_copy_size);
  const char tens = start < 10 ? ' ' : static_cast<char>('0' + start / 10 % 10);
  // The tens digit sits two before the separator.
  for (std::size_t column = 1; column <= per_line; ++column) {
    at[column * line.field_size - 3] = tens;
  }
  return at + line.size;
}

}  // namespace

bool write_listing(std::FILE* out, const std::int32_t* values, std::size_t count) {
  DecadeLine decade{};
  return write_lines(out, count, [&](char* at, std::size_t first, std::size_t line_count) {
    if (is_decade(values + first, line_count)) {
      return put_decade(at, decade, values[first]);
    }
    return put_values(at, values + first, line_count);
  });
}

bool write_listing(std::FILE* out, const char* chars, std::size_t count) {
  // The last line laid out, kept from line to line: a line of the same
  // characters, as in a listing of one character repeated, is only copied.
  char line[char_line_copy_size];
  for (std::size_t column = 0; column < per_line; ++column) {
    char* const field = line + column * (field_width + 1);
    std::memset(field, ' ', field_width);
    field[field_width] = separator_after(column);
  }
  char shown[per_line];
  std::memset(shown, ' ', per_line);
  return write_lines(out, count, [&](char* at, std::size_t first, std::size_t line_count) {
    const char* const next = chars + first;
    if (line_count != per_line || std::memcmp(next, shown, per_line) != 0) {
      for (std::size_t column = 0; column < line_count; ++column) {
        shown[column] = next[column];
        line[column * (field_width + 1) + field_width - 1] = next[column];
      }
    }
    std::memcpy(at, line, char_line_copy_size);
    return at + line_count * (field_width + 1);
  });
}
