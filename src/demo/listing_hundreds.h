#ifndef BMOVE_DEMO_LISTING_HUNDREDS_H
#define BMOVE_DEMO_LISTING_HUNDREDS_H

// The listing writer's path for a hundred values counting up from a multiple
// of 100, the whole of a listing of 0 to N-1: the hundred is copied from a
// text laid out once per ten-thousand, with its thousands and hundreds digits
// merged in by masks, instead of being formatted value by value.
//
// Why it exists: the whole program at N = 10,000,000 writing into a pipe
// that is read and discarded takes 106 ms with this path and 181 ms without
// it, into /dev/null 61 ms and 98 ms (AMD EPYC, Zen 5 class, shared with
// other work: medians of 31 runs of each, the two programs run in turn;
// three such comparisons gave 0.63 to 0.68 of the time into the pipe, 0.57
// to 0.63 into /dev/null).
//
// It applies only to a hundred that starts at the start of a line: its text
// has a line break after every tenth value counted from its first.

#include <array>
#include <cstddef>
#include <cstdint>

#include "listing_fields.h"

namespace listing_hundreds {

constexpr std::size_t per_hundred = 100;
// Text laid out in advance is copied in whole pieces of this many bytes, so
// a copy may run up to a piece past the end of the text.
constexpr std::size_t piece_size = 16;
constexpr std::size_t max_hundred_size = per_hundred * (listing_fields::max_non_negative_size + 1);
// The most put_hundred stores: the longest hundred in whole pieces.
constexpr std::size_t max_hundred_copy =
    (max_hundred_size + piece_size - 1) / piece_size * piece_size;
// A field laid out once and copied a fixed number of bytes at a time.
constexpr std::size_t field_copy = 16;
static_assert(listing_fields::max_non_negative_size <= field_copy);

// The text of a hundred, with room for the copies that run past its end.
using hundred_text = std::array<char, max_hundred_copy + field_copy>;
// The texts put_hundred lays out and keeps from one hundred to the next: the
// layout of the last ten-thousand and that of the last thousand, each with
// the mask of the digits still to be merged in.
constexpr std::size_t cached_texts = 4;
using hundred_cache = std::array<hundred_text, cached_texts>;
// The start put_hundred is given before it has laid out anything.
constexpr std::int32_t nothing_cached = -1;

// Whether values (at least per_hundred of them) holds a hundred values
// counting up by one from a non-negative multiple of 100.
bool is_hundred(const std::int32_t* values);

// Lays down the hundred values counting up from start, a hundred as
// is_hundred finds them, at the start of a line at at; returns where they
// end. Stores up to max_hundred_copy bytes. cache and cached_start carry
// what it laid out from one call to the next: cached_start starts as
// nothing_cached.
char* put_hundred(char* at, std::int32_t start, hundred_cache& cache, std::int32_t& cached_start);

}  // namespace listing_hundreds

#endif
