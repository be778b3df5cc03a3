#include "bmove.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The leftover bytes go through a plain byte loop, which compilers like to
// replace by a call to the C library's memmove. This routine stands on its
// own: clang is told so here, GCC by -fno-tree-loop-distribute-patterns in
// the build.
#if defined(__clang__)
#define BMOVE_OWN_LOOPS __attribute__((no_builtin("memcpy", "memmove")))
#else
#define BMOVE_OWN_LOOPS
#endif

// On x86-64 GCC builds the routine twice, for AVX2 and for the baseline,
// and the program picks the one the processor can run when it loads.
// (Clang 14 does not export the entry point of such a function.)
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(BMOVE_SINGLE_TARGET)
#define BMOVE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define BMOVE_CLONES
#endif

namespace {

using byte = unsigned char;

constexpr std::size_t block_size = 256;
constexpr std::size_t word_size = 4;

// Moves one unit: read whole into a local, then written. Works at any
// alignment, and reads before it writes, so overlapping ranges are safe.
template <typename Unit>
inline void move_unit(byte* dst, const byte* src) {
  Unit unit;
  std::memcpy(&unit, src, sizeof unit);
  std::memcpy(dst, &unit, sizeof unit);
}

inline void move_1(byte* dst, const byte* src) { move_unit<std::uint8_t>(dst, src); }
inline void move_2(byte* dst, const byte* src) { move_unit<std::uint16_t>(dst, src); }

// A run of 32-bit words moves as one group: the whole run is read, in
// 32-byte chunks that the compiler keeps in vector registers, before any of
// it is written. A run that does not fill its last chunk takes that chunk
// flush with its end, overlapping the chunk before; as every byte was read
// before any was written, the overlap writes the same bytes twice.
using chunk = std::uint32_t __attribute__((vector_size(32)));
constexpr std::size_t chunk_size = sizeof(chunk);

inline void load_chunk(chunk& c, const byte* src) { std::memcpy(&c, src, chunk_size); }

inline void store_chunk(byte* dst, const chunk& c) { std::memcpy(dst, &c, chunk_size); }

template <std::size_t Count>
inline void move_words(byte* dst, const byte* src) {
  constexpr std::size_t size = Count * word_size;
  constexpr std::size_t chunks = (size + chunk_size - 1) / chunk_size;
  static_assert(size >= chunk_size);
  chunk group[chunks];
#pragma GCC unroll 16
  for (std::size_t i = 0; i + 1 < chunks; ++i) {
    load_chunk(group[i], src + i * chunk_size);
  }
  load_chunk(group[chunks - 1], src + size - chunk_size);
#pragma GCC unroll 16
  for (std::size_t i = 0; i + 1 < chunks; ++i) {
    store_chunk(dst + i * chunk_size, group[i]);
  }
  store_chunk(dst + size - chunk_size, group[chunks - 1]);
}

// Moves one 256-byte block whose destination address is Misalignment mod 4:
// a byte if the destination is odd, a 16-bit unit if it is then 2 mod 4, the
// 32-bit words that follow, and a 16-bit unit and a byte for what is left.
// Blocks are 256 bytes apart, so all blocks of a call share one shape.
template <std::size_t Misalignment>
inline void move_block(byte* dst, const byte* src) {
  constexpr std::size_t lead_byte = Misalignment % 2;
  constexpr std::size_t lead_half = (Misalignment + lead_byte) % word_size == 2 ? 2 : 0;
  constexpr std::size_t words_start = lead_byte + lead_half;
  constexpr std::size_t word_count = (block_size - words_start) / word_size;
  constexpr std::size_t trail_at = words_start + word_count * word_size;
  constexpr std::size_t trail_half = (block_size - trail_at) & 2;
  constexpr std::size_t trail_byte = (block_size - trail_at) & 1;
  static_assert(word_count == (Misalignment == 0 ? 64 : 63));

  if constexpr (lead_byte != 0) {
    move_1(dst, src);
  }
  if constexpr (lead_half != 0) {
    move_2(dst + lead_byte, src + lead_byte);
  }
  move_words<word_count>(dst + words_start, src + words_start);
  if constexpr (trail_half != 0) {
    move_2(dst + trail_at, src + trail_at);
  }
  if constexpr (trail_byte != 0) {
    move_1(dst + trail_at + trail_half, src + trail_at + trail_half);
  }
}

// Moves count whole blocks, one after the other.
template <std::size_t Misalignment>
inline void move_blocks(byte* dst, const byte* src, std::uint32_t count) {
  for (; count > 0; --count, dst += block_size, src += block_size) {
    move_block<Misalignment>(dst, src);
  }
}

// Moves count bytes one at a time.
inline void move_bytes(byte* dst, const byte* src, std::uint32_t count) {
  for (; count > 0; --count, ++dst, ++src) {
    move_1(dst, src);
  }
}

}  // namespace

BMOVE_OWN_LOOPS BMOVE_CLONES void* bmove(void* dst, const void* src, std::uint32_t len) {
  byte* const to = static_cast<byte*>(dst);
  const byte* const from = static_cast<const byte*>(src);
  const std::uint32_t blocks = len / block_size;

  switch (reinterpret_cast<std::uintptr_t>(to) % word_size) {
    case 0: move_blocks<0>(to, from, blocks); break;
    case 1: move_blocks<1>(to, from, blocks); break;
    case 2: move_blocks<2>(to, from, blocks); break;
    default: move_blocks<3>(to, from, blocks); break;
  }
  const std::size_t done = std::size_t{blocks} * block_size;
  move_bytes(to + done, from + done, len % block_size);
  return dst;
}
