// bmove against memmove: a buffer, destination and source offsets and a
// length come from the input; the whole buffer must come out as memmove
// leaves it, so every byte outside the destination range stays as it was.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include <sanitizer/asan_interface.h>

#include "bmove.h"

namespace {

constexpr std::size_t header_size = 7;
// Lengths reach past a few whole blocks even from a short input.
constexpr std::size_t max_buffer = 4096;

std::uint16_t read_u16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void fill(unsigned char* buffer, std::size_t size, const std::uint8_t* data, std::size_t length) {
  for (std::size_t i = 0; i < size; ++i) {
    buffer[i] = length == 0 ? static_cast<unsigned char>(i * 131) : data[i % length];
  }
}

// Two separate arrays, each range ending flush with its array and starting
// after 0 to 3 poisoned bytes, so the sanitizer sees a byte read or written
// just outside either range, whatever the alignment pairing.
void check_separate(std::size_t len, std::size_t dst_offset, std::size_t src_offset,
                    const std::uint8_t* data, std::size_t length) {
  std::unique_ptr<unsigned char[]> src_array(new unsigned char[src_offset + len]);
  std::unique_ptr<unsigned char[]> dst_array(new unsigned char[dst_offset + len]);
  unsigned char* const src = src_array.get() + src_offset;
  unsigned char* const dst = dst_array.get() + dst_offset;
  fill(src, len, data, length);
  std::memset(dst, 0, len);
  ASAN_POISON_MEMORY_REGION(src_array.get(), src_offset);
  ASAN_POISON_MEMORY_REGION(dst_array.get(), dst_offset);
  if (bmove(dst, src, static_cast<std::uint32_t>(len)) != dst || std::memcmp(dst, src, len) != 0) {
    __builtin_trap();
  }
  ASAN_UNPOISON_MEMORY_REGION(src_array.get(), src_offset);
  ASAN_UNPOISON_MEMORY_REGION(dst_array.get(), dst_offset);
}

// One buffer holding both ranges, which may overlap with the destination at
// or below the source.
void check_shared(std::size_t size, std::size_t dst_at, std::size_t src_at, std::size_t len,
                  const std::uint8_t* data, std::size_t length) {
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
  std::unique_ptr<unsigned char[]> expected(new unsigned char[size]);
  fill(buffer.get(), size, data, length);
  std::memcpy(expected.get(), buffer.get(), size);
  std::memmove(expected.get() + dst_at, expected.get() + src_at, len);
  unsigned char* dst = buffer.get() + dst_at;
  if (bmove(dst, buffer.get() + src_at, static_cast<std::uint32_t>(len)) != dst ||
      std::memcmp(buffer.get(), expected.get(), size) != 0) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < header_size) {
    return 0;
  }
  const bool separate = (data[0] & 1) != 0;
  const std::uint8_t* contents = data + header_size;
  const std::size_t contents_size = size - header_size;
  if (separate) {
    check_separate(read_u16(data + 3) % (max_buffer + 1), data[5] % 4, data[6] % 4, contents,
                   contents_size);
    return 0;
  }
  const std::size_t buffer_size = 1 + read_u16(data + 1) % max_buffer;
  const std::size_t len = read_u16(data + 3) % (buffer_size + 1);
  const std::size_t room = buffer_size - len + 1;
  std::size_t dst_at = data[5] % room;
  std::size_t src_at = (dst_at + data[6]) % room;
  // A destination above an overlapping source is outside the contract.
  if (dst_at > src_at && dst_at < src_at + len) {
    std::swap(dst_at, src_at);
  }
  check_shared(buffer_size, dst_at, src_at, len, contents, contents_size);
  return 0;
}
