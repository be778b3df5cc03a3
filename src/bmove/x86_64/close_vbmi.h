#ifndef BMOVE_X86_64_CLOSE_VBMI_H
#define BMOVE_X86_64_CLOSE_VBMI_H

// The copy to a destination 1, 2 or 3 bytes above an overlapping source, at
// least a block long, with AVX-512 VBMI: one aligned load, one permute and
// one aligned store for each 64-byte line of the destination.
//
// Each byte of the result is an old byte from at most a few dozen bytes
// below it (close_overlap.h), so the line at X takes its bytes from the old
// lines X - 64 and X alone, one two-line permute (vpermt2b) with an index
// by the line's place in the block. Going upward, line X is loaded before
// it is written, and line X - 64 was loaded before its own store, a step
// earlier: both still hold the old bytes.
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
// repeats.
//
//   to:  [head)
//        |  first  |  line  |  line  | ... | top |  rest: the period  ...  |
//        ^ masked                     aligned  ^ masked   stored 64 bytes
//                                                         (63 for d = 3) a time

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
// Lines in a block: the indices repeat every this many lines.
constexpr std::size_t lines_per_block = block_size / vbmi_line_bytes;

// The permutes' constant indices, made at compile time: for each lane j,
// the lane j of the upper of two lines (64 + j), and j's place in a period
// of each distance (j mod d).
struct vbmi_indices {
  alignas(64) std::uint8_t upper_line[vbmi_line_bytes];
  alignas(64) std::uint8_t in_period[closest_distances][vbmi_line_bytes];
};

constexpr vbmi_indices make_vbmi_indices() {
  vbmi_indices indices{};
  for (std::size_t j = 0; j < vbmi_line_bytes; ++j) {
    indices.upper_line[j] = static_cast<std::uint8_t>(vbmi_line_bytes + j);
    for (std::size_t d = 1; d <= closest_distances; ++d) {
      indices.in_period[d - 1][j] = static_cast<std::uint8_t>(j % d);
    }
  }
  return indices;
}

inline constexpr vbmi_indices vbmi_index = make_vbmi_indices();

// The lowest n bytes of a line, 1 <= n <= 64.
BMOVE_ALWAYS_INLINE std::uint64_t lowest_bytes(std::size_t n) {
  return ~std::uint64_t{0} >> (vbmi_line_bytes - n);
}

BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI vbmi_line load_line(const byte* at) {
  return _mm512_load_si512(at);
}

BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI vbmi_line load_line_unaligned(const byte* at) {
  return _mm512_loadu_si512(at);
}

BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI vbmi_line load_line_masked(const byte* at,
                                                                std::uint64_t bytes) {
  return _mm512_maskz_loadu_epi8(bytes, at);
}

BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI void store_line(byte* at, vbmi_line line) {
  _mm512_store_si512(at, line);
}

BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI void store_line_unaligned(byte* at, vbmi_line line) {
  _mm512_storeu_si512(at, line);
}

BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI void store_line_masked(byte* at, std::uint64_t bytes,
                                                            vbmi_line line) {
  _mm512_mask_storeu_epi8(at, bytes, line);
}

// The line at X from the old lines below (X - 64) and here (X).
BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI vbmi_line permute_lines(vbmi_line below, vbmi_line index,
                                                             vbmi_line here) {
  return _mm512_permutex2var_epi8(below, index, here);
}

// One line's lanes picked by index from another's, with every lane of the
// result written (the unmasked form leaves GCC seeing an undefined value).
BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI vbmi_line pick_lanes(vbmi_line index, vbmi_line from) {
  return _mm512_maskz_permutexvar_epi8(~std::uint64_t{0}, index, from);
}

// The first block's head, in the line's lowest bytes, from the old bytes from
// the source's start.
template <std::size_t Distance>
BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI vbmi_line head_by_permute(const byte* to,
                                                               std::size_t misalignment) {
  constexpr std::size_t read = 2 * first_block_head;
  const vbmi_line index = load_line_masked(close_head_sources[Distance - 1][misalignment],
                                           lowest_bytes(first_block_head));
  return pick_lanes(index, load_line_masked(to - Distance, lowest_bytes(read)));
}

// A line of the period the rest repeats: the Distance bytes that end the
// last whole block (at end), each from its old byte.
template <std::size_t Distance>
BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI vbmi_line period_by_permute(const byte* end,
                                                                 const std::uint8_t* shifts) {
  std::uint32_t period = 0;
#pragma GCC unroll 4
  for (std::size_t k = 0; k < Distance; ++k) {
    const byte* const final_byte = end - Distance + k;
    period |= std::uint32_t{final_byte[-std::ptrdiff_t{shifts[block_size - Distance + k]}]}
              << 8 * k;
  }
  return pick_lanes(load_line(vbmi_index.in_period[Distance - 1]),
                    _mm512_set1_epi32(static_cast<int>(period)));
}

// Writes to[0, rest), 0 < rest, as the period repeated.
template <std::size_t Distance>
BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI void repeat_period_line(byte* to, std::size_t rest,
                                                             vbmi_line period) {
  constexpr std::size_t stride = vbmi_line_bytes / Distance * Distance;
  for (; rest > vbmi_line_bytes; to += stride, rest -= stride) {
    store_line_unaligned(to, period);
  }
  store_line_masked(to, lowest_bytes(rest), period);
}

// The copy of len >= block_size bytes to to, Distance bytes above the source.
template <std::size_t Distance>
BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI void copy_close_by_permute(byte* to, std::size_t len) {
  const std::size_t misalignment = address(to) % 4;
  const std::uint8_t* const shifts = close_table.shift[Distance - 1][misalignment];
  byte* const blocks_end = to + len / block_size * block_size;
  const std::size_t rest = len % block_size;

  // Read before anything is stored.
  const vbmi_line head = head_by_permute<Distance>(to, misalignment);
  const vbmi_line period = rest > 0 ? period_by_permute<Distance>(blocks_end, shifts) : vbmi_line{};

  // The lines that hold the whole blocks, and each line's index by its
  // place in the block: lane j takes the lane 64 + j - shift of the two
  // lines below and here.
  const std::size_t below_to = address(to) % vbmi_line_bytes;
  byte* const first = to - below_to;
  byte* const top = blocks_end - 1 - address(blocks_end - 1) % vbmi_line_bytes;
  const std::size_t first_offset = (block_size - below_to) % block_size;
  const vbmi_line upper_line = load_line(vbmi_index.upper_line);
  // index[k]: the lines k past a multiple of 4 from the first.
  vbmi_line index[lines_per_block];
#pragma GCC unroll 4
  for (std::size_t k = 0; k < lines_per_block; ++k) {
    const std::size_t offset = (first_offset + k * vbmi_line_bytes) % block_size;
    index[k] = _mm512_sub_epi8(upper_line, load_line_unaligned(shifts + offset));
  }

  // The lowest line: of the old bytes, only the source's.
  const std::uint64_t source_bytes =
      below_to >= Distance ? ~std::uint64_t{0} << (below_to - Distance) : ~std::uint64_t{0};
  vbmi_line below = load_line_masked(first, source_bytes);
  store_line_masked(first, ~std::uint64_t{0} << below_to,
                    permute_lines(_mm512_setzero_si512(), index[0], below));

  // Four lines a time, a block's worth of indices, up to the top line.
  const std::size_t lines = static_cast<std::size_t>(top - first) / vbmi_line_bytes;
  byte* at = first + vbmi_line_bytes;
  std::size_t line = 1;
  for (; line + lines_per_block <= lines; line += lines_per_block, at += block_size) {
    const vbmi_line a = load_line(at);
    const vbmi_line b = load_line(at + vbmi_line_bytes);
    const vbmi_line c = load_line(at + 2 * vbmi_line_bytes);
    const vbmi_line e = load_line(at + 3 * vbmi_line_bytes);
    store_line(at, permute_lines(below, index[1], a));
    store_line(at + vbmi_line_bytes, permute_lines(a, index[2], b));
    store_line(at + 2 * vbmi_line_bytes, permute_lines(b, index[3], c));
    store_line(at + 3 * vbmi_line_bytes, permute_lines(c, index[0], e));
    below = e;
  }
  // Then one line a time, the indices turned round a place each line
  // (index[1] is the next line's), which keeps them in registers.
  for (; line < lines; ++line, at += vbmi_line_bytes) {
    const vbmi_line here = load_line(at);
    store_line(at, permute_lines(below, index[1], here));
    below = here;
    const vbmi_line done = index[1];
    index[1] = index[2];
    index[2] = index[3];
    index[3] = index[0];
    index[0] = done;
  }
  const std::uint64_t top_bytes = lowest_bytes(static_cast<std::size_t>(blocks_end - top));
  store_line_masked(top, top_bytes,
                    permute_lines(below, index[1], load_line_masked(top, top_bytes)));

  store_line_masked(to, lowest_bytes(first_block_head), head);
  if (rest > 0) {
    repeat_period_line<Distance>(blocks_end, rest, period);
  }
}

// The chunk type of the rows built for AVX-512 VBMI: 64 bytes, moved as
// chunk_64 is everywhere but in copies shorter than 64 bytes, under a mask
// (masked_short.h), and in the copy to a destination 1 to 3 bytes above an
// overlapping source, from a block on, which permutes lines. (A vector of
// char, so that it is a type of its own.)
using chunk_64_vbmi = char __attribute__((vector_size(64)));

// That copy_above: built for VBMI itself, so that the variant's overlap
// copy, built for the row's target, inlines it and the permute with it.
template <>
BMOVE_ALWAYS_INLINE BMOVE_AVX512VBMI void* copy_above<chunk_64_vbmi>(byte* to, const byte* from,
                                                                     std::uint32_t len,
                                                                     std::uintptr_t distance) {
  if (distance >= widest_unit || len < block_size) {
    return copy_above<chunk_64>(to, from, len, distance);
  }
  if (distance == 1) {
    copy_close_by_permute<1>(to, len);
  } else if (distance == 2) {
    copy_close_by_permute<2>(to, len);
  } else {
    copy_close_by_permute<3>(to, len);
  }
  return to;
}

}  // namespace bmove_detail

#endif
