#ifndef BMOVE_TESTS_BUFFERS_H
#define BMOVE_TESTS_BUFFERS_H

// Buffers for tests that run a copy and its model side by side on copies of
// one buffer holding both ranges.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_buffers {

using bytes = std::vector<unsigned char>;

constexpr std::size_t cache_line = 64;

// Bytes that do not repeat at any distance a test uses (an xorshift stream
// from seed), so a byte taken from the wrong place, or read after its source
// was overwritten, differs.
inline bytes noise(std::size_t size, std::uint32_t seed) {
  bytes out(size);
  std::uint32_t state = seed;
  for (unsigned char& byte : out) {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    byte = static_cast<unsigned char>(state >> 24);
  }
  return out;
}

// The first byte of buffer on a cache line; buffer needs cache_line bytes of
// room for it.
inline unsigned char* line_aligned(bytes& buffer) {
  const auto address = reinterpret_cast<std::uintptr_t>(buffer.data());
  return buffer.data() + (cache_line - address % cache_line) % cache_line;
}

}  // namespace test_buffers

#endif
