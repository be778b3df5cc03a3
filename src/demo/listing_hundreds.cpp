// A hundred values counting up from a multiple of 100 differs from the other
// hundreds of its ten-thousand only in its hundreds and thousands digits. So
// the ten lines of a hundred are laid out once per ten-thousand with those
// digits left as zero bytes, and a mask for each is kept, all ones over its
// digits; the thousands digit is merged in once per thousand, the hundreds
// digit once per hundred, as the text is copied out. For 12300 to 12399
// ('.' a zero byte, '_' a space):
//
//   ten-thousand   1 . . 0 0 _ 1 . . 0 1 _ ... 1 . . 9 9 \n
//   thousand       1 2 . 0 0 _ 1 2 . 0 1 _ ... 1 2 . 9 9 \n
//   hundred        1 2 3 0 0 _ 1 2 3 0 1 _ ... 1 2 3 9 9 \n
//
// The first hundred, whose first line has no tens digits, is laid out on its
// own.

#include "listing_hundreds.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace listing_hundreds {

namespace {

using listing_fields::per_line;

// Where each text lies in the cache.
constexpr std::size_t ten_thousand_text = 0;
constexpr std::size_t thousands_mask = 1;
constexpr std::size_t thousand_text = 2;
constexpr std::size_t hundreds_mask = 3;
static_assert(hundreds_mask < cached_texts);
static_assert(sizeof(hundred_text) % piece_size == 0, "every text starts on a piece");

// The largest first value of a hundred values counting up that stays in range.
constexpr std::int32_t max_hundred_start = INT32_MAX - static_cast<std::int32_t>(per_hundred - 1);

// Hundreds that are laid out alike: those of one ten-thousand, and the first
// hundred on its own.
constexpr std::int32_t first_hundred_kind = -1;
std::int32_t hundred_kind(std::int32_t start) {
  return start < 100 ? first_hundred_kind : start / 10000;
}

// Every value of the hundred from start has as many digits as start: no
// power of ten lies inside a hundred.
std::size_t field_size(std::int32_t start) {
  const std::size_t digits = listing_fields::digit_count(static_cast<std::uint32_t>(start));
  return std::max(listing_fields::field_width, digits) + 1;
}

// Lays out the hundred from start but for its hundreds and thousands digits,
// and the masks of those digits.
void lay_out_ten_thousand(hundred_cache& cache, std::int32_t start) {
  hundred_text& text = cache[ten_thousand_text];
  char field[field_copy] = {};
  listing_fields::put_value(field, start);
  const std::size_t size = field_size(start);
  cache[thousands_mask].fill(0);
  cache[hundreds_mask].fill(0);
  constexpr char all_ones = static_cast<char>(0xff);
  for (std::size_t i = 0; i < per_hundred; ++i) {
    const std::size_t at = i * size;
    // Each copy runs over the start of the next field, laid down after it.
    std::memcpy(&text[at], field, field_copy);
    const std::size_t units = at + size - 2;
    listing_fields::put_pair(&text[units + 1], i);
    if (static_cast<std::size_t>(start) + i < 10) {
      text[units - 1] = ' ';
    }
    text[units - 2] = 0;
    text[units - 3] = 0;
    cache[hundreds_mask][units - 2] = all_ones;
    cache[thousands_mask][units - 3] = all_ones;
    text[units + 1] = listing_fields::separator_after(i % per_line);
  }
}

// The digit of a non-negative value at place (100, 1000), or a space if the
// value is too short to have one there.
char digit_or_space(std::int32_t value, std::int32_t place) {
  return value < place ? ' ' : static_cast<char>('0' + value / place % 10);
}

// Copies size bytes of text, rounded up to whole pieces, to out, with digit
// merged in wherever mask is all ones.
void merge_digit(char* out, const hundred_text& text, const hundred_text& mask, char digit,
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

char* put_hundred(char* at, std::int32_t start, hundred_cache& cache, std::int32_t& cached_start) {
  const std::size_t size = per_hundred * field_size(start);
  const bool same_kind =
      cached_start != nothing_cached && hundred_kind(cached_start) == hundred_kind(start);
  if (!same_kind) {
    lay_out_ten_thousand(cache, start);
  }
  if (!same_kind || cached_start / 1000 != start / 1000) {
    merge_digit(cache[thousand_text].data(), cache[ten_thousand_text], cache[thousands_mask],
                digit_or_space(start, 1000), size);
  }
  cached_start = start;
  merge_digit(at, cache[thousand_text], cache[hundreds_mask], digit_or_space(start, 100), size);
  return at + size;
}

}  // namespace listing_hundreds
