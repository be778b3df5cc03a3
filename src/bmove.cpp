#include "bmove.h"

#include <array>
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
// it is written. The chunks are laid over the run so that all but the first
// and the last are 32-byte aligned at the destination; those two sit flush
// with the run's ends and overlap their neighbours, which is harmless, as
// every byte was read before any was written.
using chunk = std::uint32_t __attribute__((vector_size(32)));
constexpr std::size_t chunk_size = sizeof(chunk);

inline void load_chunk(chunk& c, const byte* src) { std::memcpy(&c, src, chunk_size); }

inline void store_chunk(byte* dst, const chunk& c) { std::memcpy(dst, &c, chunk_size); }

// Moves Count words at dst; skew is the distance from dst to the first
// 32-byte aligned address.
template <std::size_t Count>
inline void move_words(byte* dst, const byte* src, std::size_t skew) {
  constexpr std::size_t size = Count * word_size;
  constexpr std::size_t most_aligned = size / chunk_size;
  static_assert(size - (chunk_size - word_size) >= (most_aligned - 1) * chunk_size);
  const std::size_t aligned = (size - skew) / chunk_size;  // most_aligned or one fewer

  chunk first;
  chunk middle[most_aligned];
  chunk last;
  load_chunk(first, src);
#pragma GCC unroll 8
  for (std::size_t i = 0; i < most_aligned; ++i) {
    if (i < aligned) {
      load_chunk(middle[i], src + skew + i * chunk_size);
    }
  }
  load_chunk(last, src + size - chunk_size);

  store_chunk(dst, first);
#pragma GCC unroll 8
  for (std::size_t i = 0; i < most_aligned; ++i) {
    if (i < aligned) {
      store_chunk(dst + skew + i * chunk_size, middle[i]);
    }
  }
  store_chunk(dst + size - chunk_size, last);
}

// The alignment prologue of a block whose destination address is
// misalignment mod 4: a byte if the destination is odd, then a 16-bit unit if
// it is 2 mod 4. The block's 32-bit words start after it.
constexpr std::size_t lead_byte_size(std::size_t misalignment) { return misalignment % 2; }
constexpr std::size_t lead_half_size(std::size_t misalignment) {
  return (misalignment + lead_byte_size(misalignment)) % word_size == 2 ? 2 : 0;
}
constexpr std::size_t words_at(std::size_t misalignment) {
  return lead_byte_size(misalignment) + lead_half_size(misalignment);
}

// Moves one 256-byte block whose destination address is Misalignment mod 4:
// the alignment prologue, the 32-bit words that follow, and a 16-bit unit
// and a byte for what is left.
template <std::size_t Misalignment>
inline void move_block(byte* dst, const byte* src, std::size_t skew) {
  constexpr std::size_t lead_byte = lead_byte_size(Misalignment);
  constexpr std::size_t lead_half = lead_half_size(Misalignment);
  constexpr std::size_t words_start = words_at(Misalignment);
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
  move_words<word_count>(dst + words_start, src + words_start, skew);
  if constexpr (trail_half != 0) {
    move_2(dst + trail_at, src + trail_at);
  }
  if constexpr (trail_byte != 0) {
    move_1(dst + trail_at + trail_half, src + trail_at + trail_half);
  }
}

// Moves count whole blocks, one after the other. Blocks are 256 bytes apart,
// so the words of every block lie the same distance from 32-byte alignment.
template <std::size_t Misalignment>
inline void move_blocks(byte* dst, const byte* src, std::uint32_t count) {
  // Address arithmetic in integers: dst may be null when count is 0.
  const std::size_t words =
      (reinterpret_cast<std::uintptr_t>(dst) + words_at(Misalignment)) % chunk_size;
  const std::size_t skew = (chunk_size - words) % chunk_size;
  for (; count > 0; --count, dst += block_size, src += block_size) {
    move_block<Misalignment>(dst, src, skew);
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
