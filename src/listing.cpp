#include "listing.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t field_width = 4;
constexpr std::size_t per_line = 10;
constexpr std::size_t chunk_size = std::size_t{1} << 16;
// "-2147483648" and its separator: the longest an element can take.
constexpr std::size_t max_entry_size = 12;

bool write_chunk(std::FILE* out, const char* chunk, std::size_t size) {
  return std::fwrite(chunk, 1, size, out) == size;
}

char* put_padding(char* at, std::size_t used) {
  for (; used < field_width; ++used) {
    *at++ = ' ';
  }
  return at;
}

char* put_value(char* at, std::int32_t value) {
  char digits[max_entry_size];
  char* const end = digits + sizeof digits;
  char* first = end;
  // Negating in unsigned arithmetic keeps INT32_MIN well defined.
  std::uint32_t magnitude =
      value < 0 ? 0U - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) {
    *--first = '-';
  }
  const auto length = static_cast<std::size_t>(end - first);
  at = put_padding(at, length);
  std::memcpy(at, first, length);
  return at + length;
}

char* put_char(char* at, char c) {
  at = put_padding(at, 1);
  *at++ = c;
  return at;
}

// Formats each element with put into a chunk, adds its separator, and
// writes the chunk out whenever it could not take one more element.
template <typename Element, typename Put>
bool write_elements(std::FILE* out, const Element* elements, std::size_t count, Put put) {
  char chunk[chunk_size];
  char* at = chunk;
  std::size_t column = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (static_cast<std::size_t>(chunk + chunk_size - at) < max_entry_size) {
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
  return write_elements(out, values, count, put_value);
}

bool write_listing(std::FILE* out, const char* chars, std::size_t count) {
  return write_elements(out, chars, count, put_char);
}
