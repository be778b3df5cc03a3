#include "bmove.h"
#include "bmove_internal.h"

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

// On x86-64 the routine is built for AVX-512, AVX2 and the baseline, and the
// dynamic loader binds bmove to the widest the processor has (GNU ifunc).
#if defined(__x86_64__) && defined(__GNUC__) && defined(__ELF__) && !defined(BMOVE_SINGLE_TARGET)
#define BMOVE_DISPATCH 1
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
// chunks the width of a vector register, before any of it is written. A run
// that does not fill its last chunk takes that chunk flush with its end,
// overlapping the chunk before; as every byte was read before any was
// written, the overlap writes the same bytes twice.
using chunk_32 = std::uint32_t __attribute__((vector_size(32)));
using chunk_64 = std::uint32_t __attribute__((vector_size(64)));

template <typename Chunk, std::size_t Count>
inline void move_words(byte* dst, const byte* src) {
  constexpr std::size_t size = Count * word_size;
  constexpr std::size_t chunk_size = sizeof(Chunk);
  constexpr std::size_t chunks = (size + chunk_size - 1) / chunk_size;
  static_assert(size >= chunk_size);
  Chunk group[chunks];
#pragma GCC unroll 16
  for (std::size_t i = 0; i + 1 < chunks; ++i) {
    std::memcpy(&group[i], src + i * chunk_size, chunk_size);
  }
  std::memcpy(&group[chunks - 1], src + size - chunk_size, chunk_size);
#pragma GCC unroll 16
  for (std::size_t i = 0; i + 1 < chunks; ++i) {
    std::memcpy(dst + i * chunk_size, &group[i], chunk_size);
  }
  std::memcpy(dst + size - chunk_size, &group[chunks - 1], chunk_size);
}

// Moves one 256-byte block whose destination address is Misalignment mod 4:
// a byte if the destination is odd, a 16-bit unit if it is then 2 mod 4, the
// 32-bit words that follow, and a 16-bit unit and a byte for what is left.
// Blocks are 256 bytes apart, so all blocks of a call share one shape.
template <typename Chunk, std::size_t Misalignment>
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
  move_words<Chunk, word_count>(dst + words_start, src + words_start);
  if constexpr (trail_half != 0) {
    move_2(dst + trail_at, src + trail_at);
  }
  if constexpr (trail_byte != 0) {
    move_1(dst + trail_at + trail_half, src + trail_at + trail_half);
  }
}

// Moves count whole blocks, one after the other.
template <typename Chunk, std::size_t Misalignment>
inline void move_blocks(byte* dst, const byte* src, std::uint32_t count) {
  for (; count > 0; --count, dst += block_size, src += block_size) {
    move_block<Chunk, Misalignment>(dst, src);
  }
}

// Moves count bytes one at a time.
inline void move_bytes(byte* dst, const byte* src, std::uint32_t count) {
  for (; count > 0; --count, ++dst, ++src) {
    move_1(dst, src);
  }
}

// The whole routine, for one chunk type.
template <typename Chunk>
BMOVE_OWN_LOOPS inline void* copy(void* dst, const void* src, std::uint32_t len) {
  byte* const to = static_cast<byte*>(dst);
  const byte* const from = static_cast<const byte*>(src);
  const std::uint32_t blocks = len / block_size;

  switch (reinterpret_cast<std::uintptr_t>(to) % word_size) {
    case 0: move_blocks<Chunk, 0>(to, from, blocks); break;
    case 1: move_blocks<Chunk, 1>(to, from, blocks); break;
    case 2: move_blocks<Chunk, 2>(to, from, blocks); break;
    default: move_blocks<Chunk, 3>(to, from, blocks); break;
  }
  const std::size_t done = std::size_t{blocks} * block_size;
  move_bytes(to + done, from + done, len % block_size);
  return dst;
}

}  // namespace

#ifdef BMOVE_DISPATCH

namespace {

using bmove_function = void*(void*, const void*, std::uint32_t);

// Up to this length the copy stays in the first-level cache, where 64-byte
// registers halve the work; beyond it, 64-byte stores that straddle cache
// lines cost more than they save.
constexpr std::uint32_t wide_chunk_limit = 2048;

__attribute__((target("avx512f"))) BMOVE_OWN_LOOPS void* copy_avx512(void* dst, const void* src,
                                                                     std::uint32_t len) {
  return len < wide_chunk_limit ? copy<chunk_64>(dst, src, len) : copy<chunk_32>(dst, src, len);
}

__attribute__((target("avx2"))) BMOVE_OWN_LOOPS void* copy_avx2(void* dst, const void* src,
                                                                std::uint32_t len) {
  return copy<chunk_32>(dst, src, len);
}

BMOVE_OWN_LOOPS void* copy_baseline(void* dst, const void* src, std::uint32_t len) {
  return copy<chunk_32>(dst, src, len);
}

}  // namespace

// Chooses the version of bmove; the loader calls it while the program is
// being loaded, before the sanitizers are set up.
extern "C" __attribute__((no_sanitize("address", "undefined"))) bmove_function* bmove_resolve() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) {
    return copy_avx512;
  }
  if (__builtin_cpu_supports("avx2")) {
    return copy_avx2;
  }
  return copy_baseline;
}

void* bmove(void* dst, const void* src, std::uint32_t len) __attribute__((ifunc("bmove_resolve")));

const char* bmove_implementation(void) {
  bmove_function* const chosen = bmove_resolve();
  return chosen == copy_avx512 ? "avx512" : chosen == copy_avx2 ? "avx2" : "baseline";
}

#else

BMOVE_OWN_LOOPS void* bmove(void* dst, const void* src, std::uint32_t len) {
  return copy<chunk_32>(dst, src, len);
}

const char* bmove_implementation(void) { return "generic"; }

#endif
