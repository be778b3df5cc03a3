#ifndef BMOVE_CLOSE_OVERLAP_H
#define BMOVE_CLOSE_OVERLAP_H

// The copy to a destination 1, 2 or 3 bytes above an overlapping source.
//
// A unit of the defining order reads all its bytes before it writes any. So
// a unit wider than the distance d reads its own upper bytes while they still
// hold the source's old bytes; only its bytes less than d above the unit's
// start read what earlier units have written, which in turn came from d
// bytes further down. Every byte of the result is therefore one old byte of
// the range, from a fixed number of bytes below it (its shift, a multiple of
// d): the copy is a gather from the old bytes, not a fill.
//
// Inside a block the units are the 32-bit words on the destination's word
// boundaries, so the shift depends only on the byte's address mod 4:
//
//   address mod 4:    0    1    2    3
//   d = 1, shift:     2    1    1    1
//   d = 2, shift:     4    4    2    2
//   d = 3, shift:    12    9    6    3
//
// The narrower units at a block's start and end lengthen some chains there:
// the first bytes of each block after the first take a byte from the
// previous block further down (start_patches), and with the destination 3
// past a word, the last byte of each block takes one from lower in its own
// block (last_byte_from). In the first block, no chain reaches below the
// source's first d bytes, which nothing writes: a shift there is at most the
// distance to them. After the last whole block, bytes go one at a time, so
// the rest repeats the d bytes before it.
//
// Every byte is then read from where the old byte still lies: blocks go
// downward, from the last to the first, and each chunk is read whole before
// it is written, so everything read lies at or below what is written and has
// not been written yet. The patches are read before their block is written.

#include <cstddef>
#include <cstdint>

#include "copy.h"
#include "reference.h"
#include "units.h"

namespace bmove_detail {

// The shift of a byte inside a block, by its address mod 4, for distance d.
BMOVE_ALWAYS_INLINE constexpr std::size_t close_shift(std::size_t d, std::size_t residue) {
  switch (d) {
    case 1: return residue == 0 ? 2 : 1;
    case 2: return residue < 2 ? 4 : 2;
    default: return 3 * (4 - residue);
  }
}

// Bytes at a block's start (bit p: byte p) that take the byte at from,
// relative to the block's start, in every block after the first.
struct start_patch {
  std::uint16_t bytes;
  std::int8_t from;
};

// By distance (1 to 3) and destination address mod 4. Each is what a chain
// through the narrow units at the block's start leaves: with d = 3 and the
// destination 1 past a word, for instance, bytes 2, 5, 8 and 11 each go back
// in steps of 3 to byte -13, in the previous block's last word but one.
constexpr start_patch start_patches[3][4][2] = {
    {{}, {{0b11, -3}}, {{0b1, -2}}, {{0b11, -3}}},
    {{}, {{0b1010, -5}, {0b10100, -4}}, {{0b101, -6}, {0b1010, -5}}, {{0b101, -6}, {0b10, -7}}},
    {{}, {{0b100100100100, -13}}, {{0b10010010010, -14}}, {{0b1001001001, -15}}},
};

// With the destination 3 past a word, the block's last byte is a unit of its
// own after a 16-bit unit, and it takes the byte this far into the block
// (none for d = 3, where the shift by address already gives it).
constexpr std::int32_t last_byte_from[3] = {253, 249, -1};

// The shift of byte p (p < 16) of the first block: the shift it has in the
// blocks after it, cut short where its chain reaches the source's first d
// bytes.
BMOVE_ALWAYS_INLINE constexpr std::size_t first_block_shift(std::size_t d, std::size_t misalignment,
                                                            std::size_t p) {
  std::size_t shift = close_shift(d, (misalignment + p) % 4);
  for (const start_patch& patch : start_patches[d - 1][misalignment]) {
    if ((patch.bytes >> p & 1) != 0) {
      shift = p + static_cast<std::size_t>(-patch.from);
    }
  }
  const std::size_t to_source = (p + d) / d * d;
  return shift < to_source ? shift : to_source;
}

// The first block's first bytes, which the chunks below do not make.
constexpr std::size_t first_block_head = 16;

// Where each of those bytes comes from, relative to the source, by distance
// and destination address mod 4.
struct head_sources {
  std::uint8_t from[3][4][first_block_head];
};

BMOVE_ALWAYS_INLINE constexpr head_sources make_head_sources() {
  head_sources table{};
  for (std::size_t d = 1; d <= 3; ++d) {
    for (std::size_t misalignment = 0; misalignment < 4; ++misalignment) {
      for (std::size_t p = 0; p < first_block_head; ++p) {
        table.from[d - 1][misalignment][p] =
            static_cast<std::uint8_t>(p + d - first_block_shift(d, misalignment, p));
      }
    }
  }
  return table;
}

inline constexpr head_sources close_head_sources = make_head_sources();

// The chunk width in 64-bit lanes, for the masks: the lanes' bitwise
// operations need no more of an instruction set than the chunk's moves.
// (A vector_size that depends on a template parameter is not reliably
// honoured in an alias template: each width is named.)
template <std::size_t Width>
struct lanes_by_width;
template <>
struct lanes_by_width<16> {
  using type = std::uint64_t __attribute__((vector_size(16)));
};
template <>
struct lanes_by_width<32> {
  using type = std::uint64_t __attribute__((vector_size(32)));
};
template <>
struct lanes_by_width<64> {
  using type = std::uint64_t __attribute__((vector_size(64)));
};
template <typename Chunk>
using lanes_of = typename lanes_by_width<sizeof(Chunk)>::type;

// A chunk's bytes whose address mod 4 has the given shift, for a chunk
// starting misalignment past a word. Laid out as bytes and loaded, so that
// byte j of the mask covers byte j of a chunk whatever the byte order.
template <typename Chunk, std::size_t Distance>
BMOVE_ALWAYS_INLINE void shift_mask(lanes_of<Chunk>& mask, std::size_t shift,
                                    std::size_t misalignment) {
  byte bytes[sizeof(Chunk)];
  for (std::size_t j = 0; j < sizeof(Chunk); ++j) {
    bytes[j] = close_shift(Distance, (misalignment + j) % 4) == shift ? 0xFF : 0;
  }
  load(mask, bytes);
}

// The distinct shifts of a distance, largest first.
template <std::size_t Distance>
constexpr std::size_t shift_count = Distance == 3 ? 4 : 2;

template <std::size_t Distance>
BMOVE_ALWAYS_INLINE constexpr std::size_t nth_shift(std::size_t n) {
  return Distance == 3 ? 3 * (4 - n) : (n == 0 ? 2 * Distance : Distance);
}

template <typename Chunk, std::size_t Distance>
struct close_masks {
  lanes_of<Chunk> of_shift[shift_count<Distance>];
};

// The chunk at, each byte from its shift below: one load per shift, merged.
template <typename Chunk, std::size_t Distance>
BMOVE_ALWAYS_INLINE void gather_chunk(lanes_of<Chunk>& chunk, const byte* at,
                                      const close_masks<Chunk, Distance>& masks) {
  load(chunk, at - nth_shift<Distance>(0));
  chunk &= masks.of_shift[0];
#pragma GCC unroll 4
  for (std::size_t n = 1; n < shift_count<Distance>; ++n) {
    lanes_of<Chunk> shifted;
    load(shifted, at - nth_shift<Distance>(n));
    chunk |= shifted & masks.of_shift[n];
  }
}

// Writes the block at, from the old bytes. The first block (first) leaves
// its first chunk to the caller.
template <typename Chunk, std::size_t Distance>
BMOVE_ALWAYS_INLINE void gather_block(byte* at, bool first, std::size_t misalignment,
                                      const close_masks<Chunk, Distance>& masks) {
  constexpr std::size_t width = sizeof(Chunk);
  const start_patch(&patches)[2] = start_patches[Distance - 1][misalignment];
  byte patch_bytes[2] = {};
  if (!first) {
    patch_bytes[0] = at[patches[0].from];
    patch_bytes[1] = at[patches[1].from];
  }
  const bool last_patched = misalignment == 3 && last_byte_from[Distance - 1] >= 0;
  const byte last = last_patched ? at[last_byte_from[Distance - 1]] : 0;
  for (std::size_t offset = block_size - width;; offset -= width) {
    lanes_of<Chunk> chunk;
    gather_chunk<Chunk, Distance>(chunk, at + offset, masks);
    store(at + offset, chunk);
    if (offset == (first ? width : 0)) {
      break;
    }
  }
  if (last_patched) {
    at[block_size - 1] = last;
  }
  if (!first) {
    for (std::size_t i = 0; i < 2; ++i) {
      // Bit by bit: a count of trailing zeros is a C library call on some
      // targets.
      for (std::size_t p = 0, bits = patches[i].bytes; bits != 0; ++p, bits >>= 1) {
        if ((bits & 1) != 0) {
          at[p] = patch_bytes[i];
        }
      }
    }
  }
}

// Writes to[0, len), len < block, as the Distance bytes below to repeated.
template <typename Chunk, std::size_t Distance>
BMOVE_ALWAYS_INLINE void repeat_below(byte* to, std::size_t len) {
  constexpr std::size_t width = sizeof(Chunk);
  byte pattern[width + Distance];
  for (std::size_t i = 0; i < width + Distance; ++i) {
    pattern[i] = (to - Distance)[i % Distance];
  }
  if (len <= width) {
    move_up_to_block<Chunk>(to, pattern, len);
    return;
  }
  Chunk whole;
  load(whole, pattern);
  constexpr std::size_t step = width / Distance * Distance;
  std::size_t at = 0;
  for (; at + width <= len; at += step) {
    store(to + at, whole);
  }
  Chunk end;
  load(end, pattern + (len - width) % Distance);
  store(to + len - width, end);
}

template <typename Chunk, std::size_t Distance>
BMOVE_ALWAYS_INLINE void copy_close(byte* to, std::size_t len) {
  const std::size_t blocks = len / block_size;
  if (blocks > 0) {
    const std::size_t misalignment = address(to) % 4;
    close_masks<Chunk, Distance> masks;
    for (std::size_t n = 0; n < shift_count<Distance>; ++n) {
      shift_mask<Chunk, Distance>(masks.of_shift[n], nth_shift<Distance>(n), misalignment);
    }
    // The first block's head, and its chunk after the head (which the chunk
    // above it overlaps for chunks wider than the head), read first.
    const byte* const from = to - Distance;
    const std::uint8_t(&sources)[first_block_head] =
        close_head_sources.from[Distance - 1][misalignment];
    byte head[first_block_head];
    for (std::size_t p = 0; p < first_block_head; ++p) {
      head[p] = from[sources[p]];
    }
    lanes_of<Chunk> after_head;
    gather_chunk<Chunk, Distance>(after_head, to + first_block_head, masks);
    for (std::size_t block = blocks - 1; block > 0; --block) {
      gather_block<Chunk, Distance>(to + block * block_size, false, misalignment, masks);
    }
    gather_block<Chunk, Distance>(to, true, misalignment, masks);
    store(to + first_block_head, after_head);
    move_group<chunk_16, 1>(to, head);
  }
  const std::size_t rest = len % block_size;
  if (rest > 0) {
    repeat_below<Chunk, Distance>(to + blocks * block_size, rest);
  }
}

// The copy to a destination distance bytes above the source, 0 < distance <
// 4, distance < len.
template <typename Chunk>
BMOVE_ALWAYS_INLINE void copy_close_above(byte* to, std::size_t len, std::size_t distance) {
  if (distance == 1) {
    copy_close<Chunk, 1>(to, len);
  } else if (distance == 2) {
    copy_close<Chunk, 2>(to, len);
  } else {
    copy_close<Chunk, 3>(to, len);
  }
}

}  // namespace bmove_detail

#endif
