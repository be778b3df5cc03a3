// The floor for bmove-demo: the same allocations, fills and copies, and the
// same number of bytes written, with no formatting at all. Built twice: with
// plain arrays, and with FLOOR_ON_HUGE_PAGES, with its arrays put on huge
// pages the way bmove-demo puts its own.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bmove.h"

#ifdef FLOOR_ON_HUGE_PAGES
#include "demo/arrays.h"
#endif

namespace {

constexpr std::size_t chunk_size = std::size_t{1} << 16;

// The length of both listings: a field of 4 or the value's digits, and a
// separator, per element, and the line break between the listings.
std::size_t output_size(std::size_t count) {
  std::size_t size = 1 + count * 10;
  for (std::size_t low = 10000; low < count; low *= 10) {
    size += count - low;  // each value from low on takes one character more
  }
  return size;
}

void write_bytes(std::size_t size) {
  static char chunk[chunk_size];
  std::memset(chunk, ' ', sizeof chunk);
  while (size > 0) {
    const std::size_t part = size < chunk_size ? size : chunk_size;
    const ssize_t written = write(STDOUT_FILENO, chunk, part);
    if (written <= 0) {
      std::exit(1);
    }
    size -= static_cast<std::size_t>(written);
  }
}

#ifdef FLOOR_ON_HUGE_PAGES
template <typename Element>
array_ptr<Element> allocate(std::size_t count) {
  return allocate_array<Element>(count);
}
#else
template <typename Element>
std::unique_ptr<Element[]> allocate(std::size_t count) {
  return std::unique_ptr<Element[]>(new Element[count]);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    return 1;
  }
  const std::int32_t count = std::atoi(argv[1]);
  const auto n = static_cast<std::size_t>(count);
  auto int_dst = allocate<std::int32_t>(n);
  auto int_src = allocate<std::int32_t>(n);
  for (std::int32_t i = 0; i < count; ++i) {
    int_src[static_cast<std::size_t>(i)] = i;
  }
  bmove(int_dst.get(), int_src.get(), static_cast<std::uint32_t>(n * 4));
  auto char_dst = allocate<char>(n);
  auto char_src = allocate<char>(n);
  std::memset(char_src.get(), 'x', n);
  bmove(char_dst.get(), char_src.get(), static_cast<std::uint32_t>(n));
  write_bytes(output_size(n));
  return 0;
}
