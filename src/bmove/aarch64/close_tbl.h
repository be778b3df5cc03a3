#ifndef BMOVE_AARCH64_CLOSE_TBL_H
#define BMOVE_AARCH64_CLOSE_TBL_H

// The copy to a destination 1, 2 or 3 bytes above an overlapping source with
// NEON table look-ups: one load, one TBL and one store for each 16-byte
// chunk of the destination.
//
// Each byte of the result is the old byte a fixed shift below it, at most 12
// bytes in the middle of a block and 24 at a block's start (close_overlap.h),
// but never more than 16 below its own chunk. So the chunk at X takes its
// bytes from the old chunks X - 16 and X, one two-register TBL with an index
// by the chunk's place in the block. Going downward, from the last block to the first and from each
// block's last chunk to its first, everything below the chunk being written
// still holds its old bytes. The two registers of TBL's table hold old X - 16
// and X; the chunk below needs old X - 32 and X - 16, so it loads X - 32 over
// X, and the two take turns, which turns the index round at every other
// chunk:
//
//   old:   [ X - 32  ][ X - 16  ][ X       ]
//   pair:  { X - 16, X }  ->  chunk X;  load X - 32 over X:
//          { X - 16, X - 32 }  ->  chunk X - 16 (the index turned round); ...
//
// The first block's first chunk, whose chains the source's first bytes cut
// short, is one TBL of the source's first 16 bytes, stored last. After the
// last whole block the rest repeats the distance's bytes before it, taken by
// TBL from the last chunk written; a copy shorter than a block repeats the
// source's first bytes so.
//
//   to: [head| block 0 ... | block 1 ... | ... | last block | rest: period ... )
//        last   <- chunks downward, blocks downward  <-           after them

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>

#include "../close_overlap.h"
#include "../reference.h"
#include "../units.h"

namespace bmove_detail {

constexpr std::size_t tbl_chunk = 16;
constexpr std::size_t tbl_chunks_per_block = block_size / tbl_chunk;

// The TBL indices of one distance and destination address mod 4, each
// lane j picking the old byte of its chunk's byte j from the chunk's pair of
// registers, {old X - 16, old X} for the odd chunks of a block and the other
// way round for the even ones.
struct tbl_indices {
  // The first block's first chunk, into the source's first 16 bytes.
  alignas(16) std::uint8_t head[tbl_chunk];
  // Chunk 15 of every block, into {old X - 16, old X}.
  std::uint8_t last[tbl_chunk];
  // Chunks 1 to 13 that are odd, the same.
  std::uint8_t odd[tbl_chunk];
  // Chunks 2 to 14, into {old X, old X - 16}.
  std::uint8_t even[tbl_chunk];
  // Chunk 0 of every block but the first, the same.
  std::uint8_t first[tbl_chunk];
};

// The rest's indices into the 16 bytes before it, as they end up: the first
// 16 lanes the bytes themselves, then the distance's last bytes over and
// over. The chunk flush with the end of a rest of n bytes starts at lane n
// (n < 16) or at 16 + (n - 16) mod d; the others at 16.
constexpr std::size_t tbl_rest_lanes = 2 * tbl_chunk + closest_distances;

struct tbl_index_table {
  tbl_indices of[closest_distances][4];
  alignas(16) std::uint8_t rest[closest_distances][tbl_rest_lanes];
  // Every index within its window, and chunks 1 to 14 of a block alike.
  bool fits;
};

// From the shift table of close_overlap.h, itself a run of the defining
// order over byte labels. The index of lane j, whose old byte lies shift
// bytes below it, into {old X - 16, old X} is 16 + j - shift; into the pair
// the other way round, that index with its bit 4 flipped.
constexpr tbl_index_table make_tbl_indices() {
  tbl_index_table table{};
  table.fits = true;
  for (std::size_t d = 1; d <= closest_distances; ++d) {
    for (std::size_t misalignment = 0; misalignment < 4; ++misalignment) {
      const std::uint8_t(&shift)[2 * block_size] = close_table.shift[d - 1][misalignment];
      tbl_indices& index = table.of[d - 1][misalignment];
      auto lane = [&](std::size_t offset, std::size_t j) {
        const std::size_t reach = shift[offset];
        table.fits &= reach > 0 && reach <= tbl_chunk + j;
        return static_cast<std::uint8_t>(tbl_chunk + j - reach);
      };
      auto turned = [](std::uint8_t lane_index) {
        return static_cast<std::uint8_t>(lane_index ^ tbl_chunk);
      };
      for (std::size_t j = 0; j < tbl_chunk; ++j) {
        index.head[j] = close_head_sources[d - 1][misalignment][j];
        table.fits &= index.head[j] < tbl_chunk;
        index.last[j] = lane(block_size - tbl_chunk + j, j);
        index.odd[j] = lane(tbl_chunk + j, j);
        index.even[j] = turned(index.odd[j]);
        index.first[j] = turned(lane(j, j));
        for (std::size_t chunk = 2; chunk + 1 < tbl_chunks_per_block; ++chunk) {
          table.fits &= lane(chunk * tbl_chunk + j, j) == index.odd[j];
        }
      }
    }
    for (std::size_t x = 0; x < tbl_rest_lanes; ++x) {
      table.rest[d - 1][x] =
          static_cast<std::uint8_t>(x < tbl_chunk ? x : tbl_chunk - d + (x - tbl_chunk) % d);
    }
  }
  return table;
}

inline constexpr tbl_index_table tbl_index = make_tbl_indices();
static_assert(tbl_index.fits, "a shift that the TBL windows do not reach");

// The pair of registers a two-register TBL takes its table from, which
// must be consecutive: each chunk loads one half of it, over the chunk that
// the chunk above needed and this one does not. Clang keeps the pair in
// place; GCC 12 loads the chunk elsewhere and moves both halves into a pair,
// about two moves a chunk, so for GCC the load names the half itself.
using tbl_pair = uint8x16x2_t;

template <std::size_t Half>
BMOVE_ALWAYS_INLINE void load_half(tbl_pair& pair, const byte* at) {
#if defined(__clang__)
  pair.val[Half] = vld1q_u8(at);
#else
  using chunk = uint8x16_t __attribute__((may_alias, aligned(1)));
  if constexpr (Half == 0) {
    asm("ldr %q0, %1" : "+w"(pair) : "m"(*reinterpret_cast<const chunk*>(at)));
  } else {
    asm("ldr %R0, %1" : "+w"(pair) : "m"(*reinterpret_cast<const chunk*>(at)));
  }
#endif
}

// Writes to[0, len), len >= 1, as the Distance bytes at the top of window
// repeated: the chunks of the period from the start, Distance never split,
// and the chunk flush with the end, which takes window's bytes where it
// reaches below to (len < 16).
template <std::size_t Distance>
BMOVE_ALWAYS_INLINE void repeat_window_top(byte* to, std::size_t len, uint8x16_t window) {
  const std::uint8_t* const rest = tbl_index.rest[Distance - 1];
  constexpr std::size_t stride = tbl_chunk / Distance * Distance;
  const uint8x16_t period = vqtbl1q_u8(window, vld1q_u8(rest + tbl_chunk));
  std::size_t at = 0;
  for (; len - at > tbl_chunk; at += stride) {
    vst1q_u8(to + at, period);
  }
  const std::size_t end = len < tbl_chunk ? len : tbl_chunk + (len - tbl_chunk) % Distance;
  vst1q_u8(to + len - tbl_chunk, vqtbl1q_u8(window, vld1q_u8(rest + end)));
}

// Writes the blocks whole blocks at to, from the last chunk down.
template <std::size_t Distance>
BMOVE_ALWAYS_INLINE void gather_blocks_by_tbl(byte* to, const byte* from, std::size_t blocks) {
  const tbl_indices& index = tbl_index.of[Distance - 1][address(to) % 4];
  const uint8x16_t last = vld1q_u8(index.last);
  const uint8x16_t odd = vld1q_u8(index.odd);
  const uint8x16_t even = vld1q_u8(index.even);
  const uint8x16_t first = vld1q_u8(index.first);
  // The last block's last chunk, as each block's first chunk leaves the pair
  // for the block below it.
  tbl_pair pair{};
  load_half<1>(pair, to + blocks * block_size - tbl_chunk);
  for (byte* block = to + (blocks - 1) * block_size;; block -= block_size) {
    // Chunks 15 to 2, an odd one and the even one below it a step.
#pragma GCC unroll 8
    for (std::size_t chunk = tbl_chunks_per_block - 1; chunk > 1; chunk -= 2) {
      byte* const at = block + chunk * tbl_chunk;
      load_half<0>(pair, at - tbl_chunk);
      vst1q_u8(at, vqtbl2q_u8(pair, chunk == tbl_chunks_per_block - 1 ? last : odd));
      load_half<1>(pair, at - 2 * tbl_chunk);
      vst1q_u8(at - tbl_chunk, vqtbl2q_u8(pair, even));
    }
    load_half<0>(pair, block);
    vst1q_u8(block + tbl_chunk, vqtbl2q_u8(pair, odd));
    if (block == to) {
      break;
    }
    load_half<1>(pair, block - tbl_chunk);
    vst1q_u8(block, vqtbl2q_u8(pair, first));
  }
  vst1q_u8(to, vqtbl1q_u8(vld1q_u8(from), vld1q_u8(index.head)));
}

template <std::size_t Distance>
BMOVE_ALWAYS_INLINE void copy_close_by_tbl(byte* to, const byte* from, std::size_t len) {
  if (len < tbl_chunk) {
    // Upward, byte by byte: from[k] is to[k - Distance], already written.
    for (std::size_t k = 0; k < len; ++k) {
      to[k] = from[k];
    }
    return;
  }
  const std::size_t blocks = len / block_size;
  if (blocks == 0) {
    // The source's first bytes at the window's top (EXT by Distance).
    const uint8x16_t source = vld1q_u8(from);
    repeat_window_top<Distance>(to, len, vextq_u8(source, source, Distance));
    return;
  }
  gather_blocks_by_tbl<Distance>(to, from, blocks);
  const std::size_t rest = len % block_size;
  if (rest > 0) {
    byte* const blocks_end = to + blocks * block_size;
    repeat_window_top<Distance>(blocks_end, rest, vld1q_u8(blocks_end - tbl_chunk));
  }
}

// The copy to to, distance bytes above from, 0 < distance < 4, any len:
// what the defining order leaves.
BMOVE_ALWAYS_INLINE void copy_close_tbl(byte* to, const byte* from, std::size_t len,
                                        std::size_t distance) {
  if (distance == 1) {
    copy_close_by_tbl<1>(to, from, len);
  } else if (distance == 2) {
    copy_close_by_tbl<2>(to, from, len);
  } else {
    copy_close_by_tbl<3>(to, from, len);
  }
}

}  // namespace bmove_detail

#endif
