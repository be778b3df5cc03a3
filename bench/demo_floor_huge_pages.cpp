// The floor for bmove-demo with its arrays on huge pages: the same
// allocations, fills and copies, and the same number of bytes written, with
// no formatting at all. Each array of 2 MiB or more starts on a 2 MiB
// boundary and asks the kernel for transparent huge pages before it is first
// touched; where the kernel refuses, it runs on small pages as before.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "bmove.h"

namespace {

constexpr std::size_t chunk_size = std::size_t{1} << 16;
constexpr std::size_t huge_page = std::size_t{2} << 20;
constexpr std::align_val_t huge_page_alignment{huge_page};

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

bool on_huge_pages(std::size_t bytes) { return bytes >= huge_page; }

// An array of count elements, nothing in it touched yet.
template <typename T>
T* allocate(std::size_t count) {
  const std::size_t bytes = count * sizeof(T);
  if (!on_huge_pages(bytes)) {
    return new T[count];
  }
  void* const memory = ::operator new[](bytes, huge_page_alignment);
  madvise(memory, bytes, MADV_HUGEPAGE);  // a refusal leaves small pages
  return static_cast<T*>(memory);
}

template <typename T>
void release(T* array, std::size_t count) {
  if (!on_huge_pages(count * sizeof(T))) {
    delete[] array;
    return;
  }
  ::operator delete[](array, huge_page_alignment);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    return 1;
  }
  const std::int32_t count = std::atoi(argv[1]);
  const auto n = static_cast<std::size_t>(count);
  auto* int_dst = allocate<std::int32_t>(n);
  auto* int_src = allocate<std::int32_t>(n);
  for (std::int32_t i = 0; i < count; ++i) {
    int_src[i] = i;
  }
  bmove(int_dst, int_src, static_cast<std::uint32_t>(n * 4));
  auto* char_dst = allocate<char>(n);
  auto* char_src = allocate<char>(n);
  std::memset(char_src, 'x', n);
  bmove(char_dst, char_src, static_cast<std::uint32_t>(n));
  write_bytes(output_size(n));

  release(int_dst, n);
  release(int_src, n);
  release(char_dst, n);
  release(char_src, n);
  return 0;
}
