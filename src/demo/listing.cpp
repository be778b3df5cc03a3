#include "listing.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "listing_fields.h"
#include "listing_hundreds.h"

namespace {

using listing_fields::field_width;
using listing_fields::max_value_size;
using listing_fields::per_line;
using listing_fields::separator_after;

// A chunk is written out once it could not take one more block...
constexpr std::size_t chunk_size = std::size_t{1} << 16;
// ...unless what is left of the listing would then go out in a write shorter
// than this: the rest joins the chunk instead.
constexpr std::size_t min_write_size = std::size_t{1} << 15;
// No element takes fewer bytes than a field and its separator, none more
// than the longest value and its separator.
constexpr std::size_t min_element_size = field_width + 1;
constexpr std::size_t max_element_size = max_value_size + 1;
// The fewest elements that are sure to fill a write of min_write_size.
constexpr std::size_t min_elements_written =
    (min_write_size + min_element_size - 1) / min_element_size;
// Ten of the longest values, each with its separator.
constexpr std::size_t max_line_size = per_line * max_element_size;
// A line of characters: ten fields of 4 characters and their separators.
constexpr std::size_t char_line_size = per_line * (field_width + 1);
constexpr std::size_t char_line_copy = 64;
static_assert(char_line_size <= char_line_copy);
// The chunk keeps room for the largest block laid down at once before it is
// written out: a line of any values, a line of characters or a hundred
// values counting up, with the bytes their copies may run past their end.
constexpr std::size_t block_room =
    std::max({max_line_size, char_line_copy, listing_hundreds::max_hundred_copy});
// A full chunk, with the elements that join it when too few are left.
constexpr std::size_t max_chunk_size =
    chunk_size + (min_elements_written - 1) * max_element_size + block_room;
static_assert(max_chunk_size < listing_buffer_size);

// The chunk being laid out, here rather than on the stack, where its ~145 KB
// would outgrow the stack a small thread or a container gives (128 KiB and
// less). One listing is written at a time.
char chunk_space[max_chunk_size];

bool write_into_stream(std::FILE* out, const char* chunk, std::size_t size) {
  return size == 0 || std::fwrite(chunk, 1, size, out) == size;
}

// Writes size bytes of chunk past out's buffer, in one write where out has a
// descriptor (out flushed first, so that what it holds goes out before), and
// through out where it has none.
bool write_past_buffer(std::FILE* out, const char* chunk, std::size_t size) {
  const int descriptor = fileno(out);
  if (descriptor < 0) {
    return write_into_stream(out, chunk, size);
  }
  if (std::fflush(out) != 0) {
    return false;
  }
  while (size > 0) {
    const ssize_t written = write(descriptor, chunk, size);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0) {
      return false;
    }
    if (written == 0) {
      errno = EIO;  // nothing written and no reason given
      return false;
    }
    chunk += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Hands put_block the elements from the index first on, with the number
// left; it lays down a block of them (whole lines, or the last line) at the
// end of the chunk, moves at past it and returns how many it took. Every
// chunk but the last is written past out's buffer; the last is left in out,
// to go out with what follows it.
template <typename PutBlock>
bool write_blocks(std::FILE* out, std::size_t count, PutBlock put_block) {
  char* const chunk = chunk_space;
  char* const chunk_full = chunk + chunk_size - block_room;
  char* at = chunk;
  for (std::size_t first = 0; first < count;) {
    if (at > chunk_full && count - first >= min_elements_written) {
      if (!write_past_buffer(out, chunk, static_cast<std::size_t>(at - chunk))) {
        return false;
      }
      at = chunk;
    }
    first += put_block(at, first, count - first);
  }
  return write_into_stream(out, chunk, static_cast<std::size_t>(at - chunk));
}

// One line of any values (10, or fewer for the last line).
char* put_values(char* at, const std::int32_t* values, std::size_t count) {
  for (std::size_t column = 0; column < count; ++column) {
    at = listing_fields::put_value(at, values[column]);
    *at++ = separator_after(column);
  }
  return at;
}

}  // namespace

bool write_listing(std::FILE* out, const std::int32_t* values, std::size_t count) {
  using listing_hundreds::per_hundred;
  alignas(listing_hundreds::piece_size) listing_hundreds::hundred_cache cache{};
  std::int32_t cached_start = listing_hundreds::nothing_cached;
  return write_blocks(out, count, [&](char*& at, std::size_t first, std::size_t left) {
    const std::int32_t* const next = values + first;
    // A hundred counting up is laid down whole only from the start of a line.
    if (left < per_hundred || first % per_line != 0 || !listing_hundreds::is_hundred(next)) {
      const std::size_t line_count = std::min(per_line, left);
      at = put_values(at, next, line_count);
      return line_count;
    }
    at = listing_hundreds::put_hundred(at, next[0], cache, cached_start);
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
