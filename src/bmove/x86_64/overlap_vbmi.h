#ifndef BMOVE_X86_64_OVERLAP_VBMI_H
#define BMOVE_X86_64_OVERLAP_VBMI_H

// The copy to a destination above an overlapping source with AVX-512 VBMI:
// every aligned 64-byte line of the destination is one aligned store of a
// register, and nothing is loaded from the destination that the copy has
// already written.
//
// A pattern (overlap.h) of a period d below 64 bytes: the first 128 bytes
// of the pattern, made from the period by one byte permute (vpermb) each,
// are held in two registers, and the line at phase p is lanes p to p + 63 of
// them (vpermt2b). Four lines on, a line holds the same period turned by
// 256 mod d: one vpermb of it. Every load comes before the first store.
//
// A period of 64 bytes or more takes the fill of overlap.h.
//
//   to: [head   )  |line  |line  |line  |...|line  |  [  tail  )
//                  ^ aligned: one store each          flush with the end
//
// Distances 1 to 3, from a block on: each byte of the result is an old byte
// from at most a few dozen bytes below it (close_overlap.h), so the line at
// X takes its bytes from the old lines X - 64 and X alone, one two-line
// permute (vpermt2b) with an index by the line's place in the block. Going
// upward, line X is loaded before it is written, and line X - 64 was loaded
// before its own store, a step earlier: both still hold the old bytes.
//
//   old:   [ line X - 64      ][ line X           ]   held, loaded
//                      \    vpermt2b    /
//   new:                   [ line X           ]       stored
//
// The edges are masked, so that nothing outside the two ranges is read or
// written; the lowest line takes zeros for the line below it, whose bytes
// only the head needs. The head, whose chains the source's first bytes cut
// short, is made by one permute (vpermb) before anything is stored and
// stored last; so is the period that the rest after the last whole block
// repeats, which is then a pattern as above.

// Clang instruments the intrinsics under -finstrument-functions before they
// are inlined, which would leave calls to the profiler in the library.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_instrument_function)), apply_to = function)
#endif
#include <immintrin.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

#include <cstddef>
#include <cstdint>

#include "../close_overlap.h"
#include "../overlap.h"
#include "../reference.h"
#include "../units.h"

#define BMOVE_AVX512VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

namespace bmove_detail {

using vbmi_line = __m512i;
constexpr std::size_t vbmi_line_bytes = 64;
// Lines in a block: the indices of distances 1 to 3 repeat every this many.
constexpr std::size_t lines_per_block = block_size / vbmi_line_bytes;
// Lines a round of the fill stores, each from a register of its own.
constexpr std::size_t fill_lines = 4;

// The permutes' constants, made at compile time: each lane's number, and for
// each period d from 2 to 63, ceil(2^16 / d), so that j mod d is
// j - d * (j * that >> 16) for every j below 2^16 / d.
struct vbmi_constants {
  alignas(64) std::uint8_t lane[vbmi_line_bytes];
  std::uint16_t reciprocal[vbmi_line_bytes];
};

constexpr vbmi_constants make_vbmi_constants() {
  vbmi_constants made{};
  for (std::size_t j = 0; j < vbmi_line_bytes; ++j) {
    made.lane[j] = static_cast<std::uint8_t>(j);
    made.reciprocal[j] = j < 2 ? 0 : static_cast<std::uint16_t>((0x10000 + j - 1) / j);
  }
  return made;
}

inline constexpr vbmi_constants vbmi_constant = make_vbmi_constants();

// x mod d, for 2 <= d < 64 and x below this.
constexpr std::size_t small_mod_limit = 1024;

constexpr bool small_mods_exact() {
  for (std::size_t d = 2; d < vbmi_line_bytes; ++d) {
    for (std::size_t x = 0; x < small_mod_limit; ++x) {
      if (x - d * (x * vbmi_constant.reciprocal[d] >> 16) != x % d) {
        return false;
      }
    }
  }
  return true;
}
static_assert(small_mods_exact(), "a reciprocal that does not give x mod d");

BMOVE_ALWAYS_INLINE std::size_t small_mod(std::size_t x, std::size_t d) {
  return x - d * (x * vbmi_constant.reciprocal[d] >> 16);
}

// The lowest n bytes of a line, 1 <= n <= 64.
BMOVE_ALWAYS_INLINE std::uint64_t lowest_bytes(std::size_t n) {
  return ~std::uint64_t{0} >> (vbmi_line_bytes - n);
}

BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI vbmi_line lane_numbers() {
  return _mm512_load_si512(vbmi_constant.lane);
}

// Each lane's number plus n, modulo 256.
BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI vbmi_line lanes_from(std::size_t n) {
  return _mm512_add_epi8(lane_numbers(), _mm512_set1_epi8(static_cast<char>(n)));
}

BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI vbmi_line load_line(const byte* at) {
  return _mm512_loadu_si512(at);
}

BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI vbmi_line load_line_masked(const byte* at,
                                                                std::uint64_t bytes) {
  return _mm512_maskz_loadu_epi8(bytes, at);
}

BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI void store_line(byte* at, vbmi_line line) {
  _mm512_storeu_si512(at, line);
}

BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI void store_line_masked(byte* at, std::uint64_t bytes,
                                                            vbmi_line line) {
  _mm512_mask_storeu_epi8(at, bytes, line);
}

// Lanes of two lines in a row (0 to 127) picked by index.
BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI vbmi_line pick_pair(vbmi_line low, vbmi_line index,
                                                         vbmi_line high) {
  return _mm512_permutex2var_epi8(low, index, high);
}

// Lanes of one line picked by index, with every lane of the result written
// (the unmasked form leaves GCC seeing an undefined value).
BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI vbmi_line pick(vbmi_line index, vbmi_line from) {
  return _mm512_maskz_permutexvar_epi8(~std::uint64_t{0}, index, from);
}

// The lane numbers of half a line (32 of them from half * 32) as 16-bit lanes.
BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI vbmi_line half_as_words(std::size_t half) {
  constexpr std::size_t lanes = vbmi_line_bytes / 2;
  return _mm512_cvtepu8_epi16(
      _mm256_load_si256(reinterpret_cast<const __m256i*>(vbmi_constant.lane + half * lanes)));
}

// Each 16-bit lane j mod d, for j below 2^16 / d, given ceil(2^16 / d).
BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI vbmi_line words_mod(vbmi_line j, vbmi_line reciprocal,
                                                         vbmi_line d) {
  return _mm512_sub_epi16(j, _mm512_mullo_epi16(_mm512_mulhi_epu16(j, reciprocal), d));
}

// The pattern of a period d below 64, P in lanes 0 to d - 1 of a register:
// its first 128 bytes, in low and high.
struct short_period {
  vbmi_line low, high;
  std::size_t d;

  BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI short_period(vbmi_line period, std::size_t distance)
      : d(distance) {
    if (d == 1) {
      low = high = pick(_mm512_setzero_si512(), period);
      return;
    }
    // j mod d for j below 64, in 16-bit lanes, then as bytes.
    const vbmi_line lanes = lane_numbers();
    const vbmi_line reciprocal = _mm512_set1_epi16(static_cast<short>(vbmi_constant.reciprocal[d]));
    const vbmi_line dv = _mm512_set1_epi16(static_cast<short>(d));
    const vbmi_line low_words = words_mod(half_as_words(0), reciprocal, dv);
    const vbmi_line high_words = words_mod(half_as_words(1), reciprocal, dv);
    const vbmi_line low_index = pick_pair(low_words, _mm512_add_epi8(lanes, lanes), high_words);
    low = pick(low_index, period);
    high = pick(turned(low_index, small_mod(vbmi_line_bytes, d)), period);
  }

  // An index by lane j of a line holding the pattern, to j + by (by < d)
  // modulo d, or to a lane that holds the same byte.
  BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI vbmi_line turned(vbmi_line index, std::size_t by) const {
    const vbmi_line moved = _mm512_add_epi8(index, _mm512_set1_epi8(static_cast<char>(by)));
    const vbmi_line period = _mm512_set1_epi8(static_cast<char>(d));
    return _mm512_mask_sub_epi8(moved, _mm512_cmpge_epu8_mask(moved, period), moved, period);
  }

  BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI vbmi_line line(std::size_t phase) const {
    return pick_pair(low, lanes_from(phase), high);
  }

  BMOVE_ALWAYS_INLINE std::size_t mod(std::size_t x) const {
    if (d == 1) {
      return 0;
    }
    return x < small_mod_limit ? small_mod(x, d) : x % d;
  }
};

// phase + step mod d, both below d.
BMOVE_ALWAYS_INLINE std::size_t phase_after(std::size_t phase, std::size_t step, std::size_t d) {
  phase += step;
  return phase >= d ? phase - d : phase;
}

// Writes to[0, len) as the pattern of a short period.
BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI void fill_short(byte* to, std::size_t len,
                                                     const short_period& pattern) {
  if (len < vbmi_line_bytes) {
    store_line_masked(to, lowest_bytes(len), pattern.low);
    return;
  }
  store_line(to + len - vbmi_line_bytes, pattern.line(pattern.mod(len - vbmi_line_bytes)));
  store_line(to, pattern.low);
  const std::size_t first = (vbmi_line_bytes - address(to) % vbmi_line_bytes) % vbmi_line_bytes;
  vbmi_line line[fill_lines];
  std::size_t phase = pattern.mod(first);
  const std::size_t step = pattern.mod(vbmi_line_bytes);
  for (std::size_t i = 0; i < fill_lines; ++i) {
    line[i] = pattern.line(phase);
    phase = phase_after(phase, step, pattern.d);
  }
  // Four lines on: the same lanes of a pattern turned by 256 mod d.
  const vbmi_line four_on =
      pattern.turned(lane_numbers(), pattern.mod(fill_lines * vbmi_line_bytes));
  std::size_t at = first;
  // cppcheck follows one caller's length alone.
  // cppcheck-suppress knownConditionTrueFalse
  for (; len - at >= fill_lines * vbmi_line_bytes; at += fill_lines * vbmi_line_bytes) {
#pragma GCC unroll 4
    for (std::size_t i = 0; i < fill_lines; ++i) {
      store_line(to + at + i * vbmi_line_bytes, line[i]);
      line[i] = pick(four_on, line[i]);
    }
  }
#pragma GCC unroll 4
  for (std::size_t i = 0; i + 1 < fill_lines; ++i) {
    if (len - at >= (i + 1) * vbmi_line_bytes) {
      store_line(to + at + i * vbmi_line_bytes, line[i]);
    }
  }
}

// The first block's head, in the line's lowest bytes, from the old bytes from
// the source's start.
BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI vbmi_line head_by_permute(const byte* to, std::size_t d,
                                                               std::size_t misalignment) {
  constexpr std::size_t read = 2 * first_block_head;
  const vbmi_line index =
      load_line_masked(close_head_sources[d - 1][misalignment], lowest_bytes(first_block_head));
  return pick(index, load_line_masked(to - d, lowest_bytes(read)));
}

// The d bytes that end the last whole block (at end), each from its old
// byte, in the lowest lanes of a line.
BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI vbmi_line period_before(const byte* end, std::size_t d,
                                                             const std::uint8_t* shifts) {
  std::uint32_t period = 0;
  for (std::size_t k = 0; k < d; ++k) {
    const byte* const final_byte = end - d + k;
    period |= std::uint32_t{final_byte[-std::ptrdiff_t{shifts[block_size - d + k]}]} << 8 * k;
  }
  return _mm512_set1_epi32(static_cast<int>(period));
}

// The copy of len >= block_size bytes to to, d < 4 bytes above the source.
BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI void copy_close_by_permute(byte* to, std::size_t len,
                                                                std::size_t d) {
  const std::size_t misalignment = address(to) % 4;
  const std::uint8_t* const shifts = close_table.shift[d - 1][misalignment];
  byte* const blocks_end = to + len / block_size * block_size;
  const std::size_t rest = len % block_size;

  // Read before anything is stored.
  const vbmi_line head = head_by_permute(to, d, misalignment);
  const vbmi_line period = rest > 0 ? period_before(blocks_end, d, shifts) : vbmi_line{};

  // The lines that hold the whole blocks, and each line's index by its
  // place in the block: lane j takes the lane 64 + j - shift of the two
  // lines below and here.
  const std::size_t below_to = address(to) % vbmi_line_bytes;
  byte* const first = to - below_to;
  byte* const top = blocks_end - 1 - address(blocks_end - 1) % vbmi_line_bytes;
  const std::size_t first_offset = (block_size - below_to) % block_size;
  const vbmi_line upper_line = lanes_from(vbmi_line_bytes);
  // index[k]: the lines k past a multiple of 4 from the first.
  vbmi_line index[lines_per_block];
  for (std::size_t k = 0; k < lines_per_block; ++k) {
    const std::size_t offset = (first_offset + k * vbmi_line_bytes) % block_size;
    index[k] = _mm512_sub_epi8(upper_line, load_line(shifts + offset));
  }

  // The lowest line: of the old bytes, only the source's.
  const std::uint64_t source_bytes =
      below_to >= d ? ~std::uint64_t{0} << (below_to - d) : ~std::uint64_t{0};
  vbmi_line below = load_line_masked(first, source_bytes);
  store_line_masked(first, ~std::uint64_t{0} << below_to,
                    pick_pair(_mm512_setzero_si512(), index[0], below));

  // Four lines a time, a block's worth of indices, up to the top line.
  const std::size_t lines = static_cast<std::size_t>(top - first) / vbmi_line_bytes;
  byte* at = first + vbmi_line_bytes;
  std::size_t line = 1;
  for (; line + lines_per_block <= lines; line += lines_per_block, at += block_size) {
    const vbmi_line a = load_line(at);
    const vbmi_line b = load_line(at + vbmi_line_bytes);
    const vbmi_line c = load_line(at + 2 * vbmi_line_bytes);
    const vbmi_line e = load_line(at + 3 * vbmi_line_bytes);
    store_line(at, pick_pair(below, index[1], a));
    store_line(at + vbmi_line_bytes, pick_pair(a, index[2], b));
    store_line(at + 2 * vbmi_line_bytes, pick_pair(b, index[3], c));
    store_line(at + 3 * vbmi_line_bytes, pick_pair(c, index[0], e));
    below = e;
  }
  // Then one line a time, the indices turned round a place each line
  // (index[1] is the next line's), which keeps them in registers.
  for (; line < lines; ++line, at += vbmi_line_bytes) {
    const vbmi_line here = load_line(at);
    store_line(at, pick_pair(below, index[1], here));
    below = here;
    const vbmi_line done = index[1];
    index[1] = index[2];
    index[2] = index[3];
    index[3] = index[0];
    index[0] = done;
  }
  const std::uint64_t top_bytes = lowest_bytes(static_cast<std::size_t>(blocks_end - top));
  store_line_masked(top, top_bytes, pick_pair(below, index[1], load_line_masked(top, top_bytes)));

  store_line_masked(to, lowest_bytes(first_block_head), head);
  if (rest > 0) {
    fill_short(blocks_end, rest, short_period(period, d));
  }
}

// The overlap copy of the rows built for AVX-512 VBMI.
BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI void* copy_above_by_permutes(byte* to, const byte* from,
                                                                  std::uint32_t len,
                                                                  std::uintptr_t distance) {
  if (distance >= vbmi_line_bytes) {
    copy_above<chunk_64>(to, from, len, distance);
  } else if (distance >= widest_unit || len < block_size) {
    fill_short(to, len, short_period(load_line_masked(from, lowest_bytes(distance)), distance));
  } else {
    copy_close_by_permute(to, len, distance);
  }
  return to;
}

// The chunk type of the rows built for AVX-512 VBMI: 64 bytes, moved as
// chunk_64 is everywhere but in copies shorter than 64 bytes, under a mask
// (masked_short.h), and in the copy to a destination above an overlapping
// source. (A vector of char, so that it is a type of its own.)
using chunk_64_vbmi = char __attribute__((vector_size(64)));

template <>
BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI void* copy_above<chunk_64_vbmi>(byte* to, const byte* from,
                                                                     std::uint32_t len,
                                                                     std::uintptr_t distance) {
  return copy_above_by_permutes(to, from, len, distance);
}

}  // namespace bmove_detail

#endif
