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
constexpr std::size_t per_hundred = 100;
constexpr std::size_t chunk_size = std::size_t{1} << 16;
// "-2147483648" is the longest value: 11 characters; "2147483647" the
// longest that is not negative.
constexpr std::size_t max_value_size = 11;
constexpr std::size_t max_non_negative_size = 10;
// Ten of the longest values, each with its separator.
constexpr std::size_t max_line_size = per_line * (max_value_size + 1);
// A field laid out once and copied a fixed number of bytes at a time.
constexpr std::size_t field_copy = 16;
static_assert(max_non_negative_size <= field_copy);
// Prepared text is copied out in whole pieces of this many bytes, so it may
// run up to a piece past its end.
constexpr std::size_t piece_size = 16;
constexpr std::size_t max_hundred_size = per_hundred * (max_non_negative_size + 1);
constexpr std::size_t max_hundred_copy =
    (max_hundred_size + piece_size - 1) / piece_size * piece_size;
// A line of characters: ten fields of 4 characters and their separators.
constexpr std::size_t char_line_size = per_line * (field_width + 1);
constexpr std::size_t char_line_copy = 64;
static_assert(char_line_size <= char_line_copy);
// The chunk keeps room for the largest block laid down at once before it is
// written out: a line of any values, a line of characters or a hundred
// values counting up, with the bytes their copies may run past their end.
constexpr std::size_t block_room = std::max({max_line_size, char_line_copy, max_hundred_copy});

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

// Hands put_block the elements from the index first on, with the number
// left; it lays down a block of them (whole lines, or the last line) at the
// end of the chunk, moves at past it and returns how many it took. The chunk
// is written out whenever it could not take one more block.
template <typename PutBlock>
bool write_blocks(std::FILE* out, std::size_t count, PutBlock put_block) {
  char chunk[chunk_size];
  char* const chunk_full = chunk + chunk_size - block_room;
  char* at = chunk;
  for (std::size_t first = 0; first < count;) {
    if (at > chunk_full) {
      if (!write_chunk(out, chunk, static_cast<std::size_t>(at - chunk))) {
        return false;
      }
      at = chunk;
    }
    first += put_block(at, first, count - first);
  }
  return write_chunk(out, chunk, static_cast<std::size_t>(at - chunk));
}

// Puts the two digits of pair (below 100) just before first.
char* put_pair(char* first, std::size_t pair) {
  first -= 2;
  std::memcpy(first, &digit_pairs[2 * pair], 2);
  return first;
}

constexpr std::array<std::uint32_t, 9> powers_of_ten = {
    10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// The number of decimal digits of magnitude, counted without a branch that
// could be mispredicted.
std::size_t digit_count(std::uint32_t magnitude) {
  const auto powers_reached =
      std::count_if(powers_of_ten.begin(), powers_of_ten.end(),
                    [magnitude](std::uint32_t power) { return magnitude >= power; });
  return 1 + static_cast<std::size_t>(powers_reached);
}

// Writes the digits of magnitude so that they end just before end; returns
// where they start.
char* put_digits(char* end, std::uint32_t magnitude) {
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
char* put_value(char* at, std::int32_t value) {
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

// One line of any values (10, or fewer for the last line).
char* put_values(char* at, const std::int32_t* values, std::size_t count) {
  for (std::size_t column = 0; column < count; ++column) {
    at = put_value(at, values[column]);
    *at++ = separator_after(column);
  }
  return at;
}

// The largest first value of a hundred values counting up that stays in range.
constexpr std::int32_t max_hundred_start = INT32_MAX - static_cast<std::int32_t>(per_hundred - 1);

// Whether values holds a hundred values counting up by one from a
// non-negative multiple of 100.
bool is_hundred(const std::int32_t* values) {
  const std::int32_t start = values[0];
  if (start < 0 || start % 100 != 0 || start > max_hundred_start) {
    return false;
  }
  std::uint32_t mismatch = 0;
  for (std::uint32_t i = 0; i < per_hundred; ++i) {
    mismatch |= static_cast<std::uint32_t>(values[i]) ^ (static_cast<std::uint32_t>(start) + i);
  }
  return mismatch == 0;
}

// Hundreds that are laid out alike but for their hundreds and thousands
// digits: those of one ten-thousand. The first hundred, whose first line has
// no tens digit, is laid out on its own.
constexpr std::int32_t first_hundred_kind = -1;
constexpr std::int32_t nothing_laid_out = -2;
std::int32_t hundred_kind(std::int32_t start) {
  return start < 100 ? first_hundred_kind : start / 10000;
}

using hundred_bytes = std::array<char, max_hundred_copy + field_copy>;

// The ten lines of a hundred values counting up from a multiple of 100 are
// laid out once for each kind of hundred: the text in full but for the
// hundreds and thousands digits, left as zero bytes, with masks that are all
// ones over those digits and zero elsewhere. Returns the size of the text.
std::size_t lay_out_hundred(hundred_bytes& layout, hundred_bytes& thousands_mask,
                            hundred_bytes& hundreds_mask, std::int32_t start) {
  char field[field_copy] = {};
  const auto width = static_cast<std::size_t>(put_value(field, start) - field);
  const std::size_t field_size = width + 1;
  std::memset(thousands_mask.data(), 0, thousands_mask.size());
  std::memset(hundreds_mask.data(), 0, hundreds_mask.size());
  constexpr char all_ones = static_cast<char>(0xff);
  for (std::size_t i = 0; i < per_hundred; ++i) {
    const std::size_t at = i * field_size;
    // Each copy runs over the start of the next field, laid down after it.
    std::memcpy(&layout[at], field, field_copy);
    const std::size_t units = at + width - 1;
    put_pair(&layout[units + 1], i);
    if (static_cast<std::size_t>(start) + i < 10) {
      layout[units - 1] = ' ';
    }
    layout[units - 2] = 0;
    layout[units - 3] = 0;
    hundreds_mask[units - 2] = all_ones;
    thousands_mask[units - 3] = all_ones;
    layout[units + 1] = separator_after(i % per_line);
  }
  return per_hundred * field_size;
}

// The digit of a non-negative value at place (100, 1000), or a space if the
// value is too short to have one there.
char digit_or_space(std::int32_t value, std::int32_t place) {
  return value < place ? ' ' : static_cast<char>('0' + value / place % 10);
}

// Copies size bytes of text, rounded up to whole pieces, to out, with digit
// merged in wherever mask is all ones.
void merge_digit(char* out, const hundred_bytes& text, const hundred_bytes& mask, char digit,
                 std::size_t size) {
  constexpr std::uint64_t every_byte = 0x0101010101010101;
  const std::uint64_t digits = every_byte * static_cast<unsigned char>(digit);
  constexpr std::size_t words_per_piece = piece_size / sizeof(std::uint64_t);
  // A piece at a time, loaded whole before it is stored: out may lie
  // anywhere for all the compiler knows.
  for (std::size_t offset = 0; offset < size; offset += piece_size) {
    std::uint64_t piece[words_per_piece];
    std::uint64_t piece_mask[words_per_piece];
    std::memcpy(piece, &text[offset], piece_size);
    std::memcpy(piece_mask, &mask[offset], piece_size);
    for (std::size_t word = 0; word < words_per_piece; ++word) {
      piece[word] |= digits & piece_mask[word];
    }
    std::memcpy(out + offset, piece, piece_size);
  }
}

}  // namespace

bool write_listing(std::FILE* out, const std::int32_t* values, std::size_t count) {
  // The layout of the last kind of hundred, and the text of the last
  // thousand: a hundred values counting up is that text with its hundreds
  // digit merged in.
  alignas(piece_size) hundred_bytes layout{};
  alignas(piece_size) hundred_bytes thousands_mask{};
  alignas(piece_size) hundred_bytes hundreds_mask{};
  alignas(piece_size) hundred_bytes text{};
  std::size_t hundred_size = 0;
  std::int32_t kind = nothing_laid_out;
  std::int32_t thousand = nothing_laid_out;
  return write_blocks(out, count, [&](char*& at, std::size_t first, std::size_t left) {
    const std::int32_t* const next = values + first;
    if (left < per_hundred || !is_hundred(next)) {
      const std::size_t line_count = std::min(per_line, left);
      at = put_values(at, next, line_count);
      return line_count;
    }
    const std::int32_t start = next[0];
    if (hundred_kind(start) != kind) {
      hundred_size = lay_out_hundred(layout, thousands_mask, hundreds_mask, start);
      kind = hundred_kind(start);
      thousand = nothing_laid_out;
    }
    if (start / 1000 != thousand) {
      merge_digit(text.data(), layout, thousands_mask, digit_or_space(start, 1000), hundred_size);
      thousand = start / 1000;
    }
    merge_digit(at, text, hundreds_mask, digit_or_space(start, 100), hundred_size);
    at += hundred_size;
    return per_hundred;
  });
}

bool write_listing(std::FILE* out, const char* chars, std::size_t count) {
  // The last line laid out, kept from line to line: a line of the same
  // characters, as in a listing of one character repeated, is only copied.
  char line[char_line_copy];
  for (std::size_t column = 0; column < per_line; ++column) {
    char* const field = line + column * (field_width + 1);
    std::memset(field, ' ', field_width);
    field[field_width] = separator_after(column);
  }
  char shown[per_line];
  std::memset(shown, ' ', per_line);
  return write_blocks(out, count, [&](char*& at, std::size_t first, std::size_t left) {
    const char* const next = chars + first;
    const std::size_t line_count = std::min(per_line, left);
    if (line_count != per_line || std::memcmp(next, shown, per_line) != 0) {
      for (std::size_t column = 0; column < line_count; ++column) {
        shown[column] = next[column];
        line[column * (field_width + 1) + field_width - 1] = next[column];
      }
    }
    std::memcpy(at, line, char_line_copy);
    at += line_count * (field_width + 1);
    return line_count;
  });
}
