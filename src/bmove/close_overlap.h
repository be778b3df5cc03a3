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
// boundaries, so the shift depends only on the byte's address mod 4.
// The narrower units at a block's start and end lengthen some chains there:
// the first bytes of each block after the first take a byte from the
// previous block further down (start_patches), and with the destination 3
// past a word, the last byte of each block takes one from lower in its own
// block (last_byte_from). In the first block, no chain reaches below the
// source's first d bytes, which nothing writes. After the last whole block,
// bytes go one at a time, so the rest repeats the d bytes before it.
//
// Each of these facts is read off one run of the defining order over byte
// labels at compile time (close_table), not worked out by hand.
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

// The distances the gather serves: 1 to 3.
constexpr std::size_t closest_distances = 3;
// The first block's first bytes, whose chains the source's first bytes cut
// short; from them on the first block is as every other.
constexpr std::size_t first_block_head = 16;

// The defining order run over byte labels: a range of distance + blocks
// whole blocks, each byte labelled with its place, the destination distance
// bytes above its start and misalignment past a word. A unit at offset is
// read from the source's offset and written to the destination's. Afterwards
// each destination byte holds the label of the old byte it ends up with.
struct label_run {
  static constexpr std::size_t blocks = 3;
  std::uint16_t label[closest_distances + blocks * block_size];
  std::size_t distance;

  constexpr void move(std::uint32_t offset, std::uint32_t width) {
    std::uint16_t unit[4] = {};
    for (std::uint32_t i = 0; i < width; ++i) {
      unit[i] = label[offset + i];
    }
    for (std::uint32_t i = 0; i < width; ++i) {
      label[distance + offset + i] = unit[i];
    }
  }
};

constexpr label_run run_over_labels(std::size_t distance, std::size_t misalignment) {
  label_run run{};
  run.distance = distance;
  for (std::size_t i = 0; i < closest_distances + label_run::blocks * block_size; ++i) {
    run.label[i] = static_cast<std::uint16_t>(i);
  }
  for (std::size_t block = 0; block < label_run::blocks; ++block) {
    struct block_units {
      label_run& run;
      std::size_t start;
      constexpr void move(std::uint32_t offset, std::uint32_t width) {
        run.move(static_cast<std::uint32_t>(start) + offset, width);
      }
    } units{run, block * block_size};
    for_each_unit(misalignment, units);
  }
  return run;
}

// What the run leaves, by distance (1 to 3) and destination address mod 4:
// each block offset's shift in every block after the first, the offsets
// twice over so that any 64 offsets in a row mod 256 lie in a row; and
// where the first block's head bytes come from, relative to the source.
struct close_tables {
  alignas(64) std::uint8_t shift[closest_distances][4][2 * block_size];
  std::uint8_t head_from[closest_distances][4][first_block_head];
  // Whether the run keeps to what the copies below assume: every block
  // after the first as the second, the first as them past its head, and no
  // shift beyond what a 64-byte line below reaches.
  bool consistent;
};

constexpr close_tables make_close_tables() {
  close_tables tables{};
  tables.consistent = true;
  for (std::size_t d = 1; d <= closest_distances; ++d) {
    for (std::size_t misalignment = 0; misalignment < 4; ++misalignment) {
      const label_run run = run_over_labels(d, misalignment);
      // The shift of destination byte p: how far below it its old byte lay.
      auto shift_of = [&](std::size_t p) { return p + d - run.label[d + p]; };
      for (std::size_t offset = 0; offset < block_size; ++offset) {
        const std::size_t shift = shift_of(block_size + offset);
        tables.shift[d - 1][misalignment][offset] = static_cast<std::uint8_t>(shift);
        tables.shift[d - 1][misalignment][block_size + offset] = static_cast<std::uint8_t>(shift);
        for (std::size_t block = 2; block < label_run::blocks; ++block) {
          tables.consistent &= shift_of(block * block_size + offset) == shift;
        }
        if (offset >= first_block_head) {
          tables.consistent &= shift_of(offset) == shift;
        }
        tables.consistent &= shift > 0 && shift < 64;
      }
      for (std::size_t p = 0; p < first_block_head; ++p) {
        tables.head_from[d - 1][misalignment][p] = static_cast<std::uint8_t>(run.label[d + p]);
      }
    }
  }
  return tables;
}

inline constexpr close_tables close_table = make_close_tables();
static_assert(close_table.consistent, "a block's shape the copies of distances 1 to 3 do not know");

// The shift of a byte inside a block, by its address mod 4 (residue), for
// distance d: the shift in the middle of a block, where only the address
// counts.
BMOVE_ALWAYS_INLINE constexpr std::size_t close_shift(std::size_t d, std::size_t residue) {
  return close_table.shift[d - 1][0][block_size / 2 + residue];
}

// The distinct shifts of a distance, largest first.
struct distinct_shifts {
  std::size_t count;
  std::size_t shift[4];
};

constexpr distinct_shifts shifts_of(std::size_t d) {
  distinct_shifts out{};
  for (std::size_t largest = 64; largest-- > 0;) {
    for (std::size_t residue = 0; residue < 4; ++residue) {
      if (close_shift(d, residue) == largest) {
        out.shift[out.count++] = largest;
        break;
      }
    }
  }
  return out;
}

// Worked out once, at compile time, for the copies to read.
template <std::size_t Distance>
constexpr distinct_shifts shifts_by_distance = shifts_of(Distance);

template <std::size_t Distance>
constexpr std::size_t shift_count = shifts_by_distance<Distance>.count;

template <std::size_t Distance>
BMOVE_ALWAYS_INLINE constexpr std::size_t nth_shift(std::size_t n) {
  return shifts_by_distance<Distance>.shift[n];
}

// Bytes at a block's start (bit p: byte p) that take the byte at from,
// relative to the block's start, in every block after the first: where a
// chain through the narrow units at the block's start reaches into the
// previous block, past what the address alone gives.
struct start_patch {
  std::uint16_t bytes;
  std::int8_t from;
};

struct start_patch_table {
  start_patch patch[closest_distances][4][2];
  // Every byte whose shift is not its address's lies in the block's head,
  // with at most two sources, or is the last byte with the destination 3
  // past a word (last_byte_from).
  bool fits;
};

constexpr start_patch_table make_start_patches() {
  start_patch_table table{};
  table.fits = true;
  for (std::size_t d = 1; d <= closest_distances; ++d) {
    for (std::size_t misalignment = 0; misalignment < 4; ++misalignment) {
      start_patch(&patches)[2] = table.patch[d - 1][misalignment];
      std::size_t used = 0;
      for (std::size_t p = 0; p < block_size; ++p) {
        const std::size_t shift = close_table.shift[d - 1][misalignment][p];
        const bool last_byte_patched = misalignment == 3 && p == block_size - 1;
        if (shift == close_shift(d, (misalignment + p) % 4) || last_byte_patched) {
          continue;
        }
        table.fits &= p < first_block_head;
        const auto from = static_cast<std::int8_t>(static_cast<int>(p) - static_cast<int>(shift));
        std::size_t n = 0;
        while (n < used && patches[n].from != from) {
          ++n;
        }
        if (n == 2) {
          table.fits = false;
          continue;
        }
        used = n == used ? used + 1 : used;
        patches[n].from = from;
        patches[n].bytes = static_cast<std::uint16_t>(patches[n].bytes | 1U << p);
      }
    }
  }
  return table;
}

inline constexpr start_patch_table start_patch_table_made = make_start_patches();
static_assert(start_patch_table_made.fits, "block-start patches the gather cannot hold");

// By distance (1 to 3) and destination address mod 4.
inline constexpr const start_patch (&start_patches)[closest_distances][4][2] =
    start_patch_table_made.patch;

// With the destination 3 past a word, the block's last byte is a unit of its
// own after a 16-bit unit, and it takes the byte this far into the block
// where the shift by address does not already give it (else -1).
constexpr std::int32_t last_byte_from_of(std::size_t d) {
  const std::size_t last = block_size - 1;
  const std::size_t shift = close_table.shift[d - 1][3][last];
  return shift == close_shift(d, (3 + last) % 4) ? -1 : static_cast<std::int32_t>(last - shift);
}

constexpr std::int32_t last_byte_from[closest_distances] = {
    last_byte_from_of(1), last_byte_from_of(2), last_byte_from_of(3)};

// Where each of the first block's head bytes comes from, relative to the
// source, by distance and destination address mod 4.
inline constexpr const std::uint8_t (&close_head_sources)[closest_distances][4][first_block_head] =
    close_table.head_from;

// The chunk as 64-bit lanes, for the masks.
template <typename Chunk>
using lanes_of = typename chunk_of<sizeof(Chunk)>::lanes;

// The bytes of 8 in a row, from misalignment past a word, whose address
// mod 4 has the distance's nth shift (0xFF) or another (0), by distance,
// misalignment and n. They repeat every word, so 8 of them make a chunk's.
struct close_mask_table {
  byte of[closest_distances][4][4][8];
};

constexpr close_mask_table make_close_masks() {
  close_mask_table table{};
  for (std::size_t d = 1; d <= closest_distances; ++d) {
    for (std::size_t misalignment = 0; misalignment < 4; ++misalignment) {
      for (std::size_t n = 0; n < shifts_of(d).count; ++n) {
        for (std::size_t j = 0; j < 8; ++j) {
          const bool has = close_shift(d, (misalignment + j) % 4) == shifts_of(d).shift[n];
          table.of[d - 1][misalignment][n][j] = has ? 0xFF : 0;
        }
      }
    }
  }
  return table;
}

inline constexpr close_mask_table close_mask_bytes = make_close_masks();

// A chunk's bytes whose address mod 4 has the nth shift, for a chunk
// starting misalignment past a word: 8 bytes of the table loaded as a lane
// and repeated, so that byte j of the mask covers byte j of a chunk whatever
// the byte order.
template <typename Chunk, std::size_t Distance>
BMOVE_ALWAYS_INLINE void shift_mask(lanes_of<Chunk>& mask, std::size_t n,
                                    std::size_t misalignment) {
  std::uint64_t lane = 0;
  load(lane, close_mask_bytes.of[Distance - 1][misalignment][n]);
  mask = lanes_of<Chunk>{} + lane;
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
      shift_mask<Chunk, Distance>(masks.of_shift[n], n, misalignment);
    }
    // The first block's head, and its chunk after the head (which the chunk
    // above it overlaps for chunks wider than the head), read first.
    const byte* const from = to - Distance;
    const std::uint8_t(&sources)[first_block_head] = close_head_sources[Distance - 1][misalignment];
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
