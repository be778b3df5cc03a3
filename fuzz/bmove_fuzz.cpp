// bmove against its moves in their defining order: the reference, and the
// definition written apart from it. The input chooses a mode, a length and
// where the ranges lie; the rest of it fills the bytes.
//
// Header: byte 0 bit 0 picks separate arrays (1) or one shared buffer (0),
// and bit 1, with separate arrays, lengths from just below the length where
// bmove's variant hands copies to the string move (1) or from 0; bytes 1-2
// the length; bytes 3-4 the destination's signed distance from the source
// (shared) or, as two residues mod 4, the ranges' offsets (separate); byte 5
// the untouched bytes before the lower range and byte 6 after the higher one
// (shared).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

// The sanitizer's header where the compiler has one (MinGW has none): the
// poisoning is for builds under AddressSanitizer alone.
#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

#include "bmove.h"
#include "bmove/reference.h"
#include "bmove/variant.h"
#include "oracle.h"

namespace {

constexpr std::size_t header_size = 7;
// Lengths reach past a good many whole blocks even from a short input.
constexpr std::size_t max_length = 5000;
// Lengths near the string move's start begin this far below it.
constexpr std::size_t below_band = 256;
// Destinations reach past a block or two beyond either end of the source.
constexpr std::ptrdiff_t max_distance = 1200;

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

// One buffer holding both ranges, the destination distance bytes from the
// source in either direction, overlapping or not, with before and after
// untouched bytes around them. bmove works on one copy of the buffer, the
// reference on a second and the definition on a third; the three copies must
// come out identical.
void check_shared(std::size_t len, std::ptrdiff_t distance, std::size_t before, std::size_t after,
                  const std::uint8_t* data, std::size_t length) {
  const std::size_t gap = static_cast<std::size_t>(distance < 0 ? -distance : distance);
  const std::size_t src_at = distance < 0 ? before + gap : before;
  const std::size_t dst_at = distance < 0 ? before : before + gap;
  const std::size_t size = before + gap + len + after;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
  std::unique_ptr<unsigned char[]> expected(new unsigned char[size]);
  std::unique_ptr<unsigned char[]> defined(new unsigned char[size]);
  fill(buffer.get(), size, data, length);
  std::memcpy(expected.get(), buffer.get(), size);
  std::memcpy(defined.get(), buffer.get(), size);
  const auto len32 = static_cast<std::uint32_t>(len);
  bmove_reference(expected.get() + dst_at, expected.get() + src_at, len32);
  oracle_bmove(defined.get() + dst_at, defined.get() + src_at, len32);
  if (std::memcmp(expected.get(), defined.get(), size) != 0) {
    __builtin_trap();
  }
  unsigned char* const dst = buffer.get() + dst_at;
  if (bmove(dst, buffer.get() + src_at, len32) != dst ||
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
  // Only ranges apart go to the string move, and only separate arrays lie
  // that far apart.
  const bool near_band = separate && (data[0] & 2) != 0;
  const std::size_t band = bmove_movsb_threshold();
  const std::size_t shortest = near_band && band > below_band ? band - below_band : 0;
  const std::size_t len = shortest + read_u16(data + 1) % (max_length + 1);
  const std::uint8_t* contents = data + header_size;
  const std::size_t contents_size = size - header_size;
  if (separate) {
    check_separate(len, data[3] % 4, data[4] % 4, contents, contents_size);
    return 0;
  }
  const auto distance = static_cast<std::ptrdiff_t>(static_cast<std::int16_t>(read_u16(data + 3))) %
                        (max_distance + 1);
  check_shared(len, distance, data[5], data[6], contents, contents_size);
  return 0;
}
