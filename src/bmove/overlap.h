#ifndef BMOVE_OVERLAP_H
#define BMOVE_OVERLAP_H

// The copy to a destination above an overlapping source, distance bytes
// above it, 0 < distance < len. It builds on the moves between ranges apart
// in copy.h.
//
// Each unit of the defining order is at most a word wide. From a distance of
// a word on, a unit therefore reads only bytes below the one it writes: bytes
// the call has already finished, or source bytes below the destination,
// which it never writes. The call then leaves what a byte-by-byte upward copy
// leaves, the source's first distance bytes P over and over:
//
//   from: [  P  )[  P  )[  P  )[  P  )[  P  )[  P
//                  to: [  P  )[  P  )[  P  )[  P  )[  P
//         |<-distance->|
//   to[k] = from[k mod distance], and from[i] = from[i mod distance]
//
// So any store of the final bytes will do, in any order and at any width. The
// copy first makes a stretch of the pattern at the start of the destination,
// from the source's first bytes, which nothing writes. Where whole periods
// nearly fill a group of chunks, it then stores the group at the start of the
// stretch again and again from registers; otherwise it fills the rest in
// groups of chunks lined up with the chunk boundaries, each loaded from the
// stretch at the group's place in the pattern. Either way the stretch is
// written once and then only read, so no load waits on a store but the
// stretch's.
//
// Closer than a word, the units read bytes that other units of their own
// block have just written, so the shape of the blocks counts there: that case
// is the gather of close_overlap.h.

#include <cstddef>
#include <cstdint>

#include "close_overlap.h"
#include "copy.h"
#include "reference.h"
#include "units.h"

namespace bmove_detail {

// The widest unit of the defining order, a 32-bit word.
constexpr std::size_t widest_unit = 4;
// Chunks in each group the fill moves.
constexpr std::size_t fill_chunks = 4;

// Stores the period, Half to 2 Half bytes (4 to 7 bytes for Half 4), read
// once from the source, at to + made for made = 0, period, 2 period, ...
// while made < until and a whole period fits before end; returns where it
// stopped. The loop stores only, each time in the same shape, not one it
// chooses each time (docs/performance.md).
template <typename Held>
BMOVE_ALWAYS_INLINE std::size_t repeat_period(byte* to, const byte* from, std::size_t end,
                                              std::size_t until, std::size_t period) {
  Held held;
  held.load_from(from, period);
  std::size_t made = 0;
  for (; made < until && end - made >= period; made += period) {
    held.store_to(to + made, period);
  }
  return made;
}

template <typename Chunk>
BMOVE_ALWAYS_INLINE std::size_t copy_periods(byte* to, const byte* from, std::size_t end,
                                             std::size_t until, std::size_t period) {
  if (period < 8) {
    return repeat_period<ends<std::uint32_t, 1>>(to, from, end, until, period);
  }
  if (period < 16) {
    return repeat_period<ends<std::uint64_t, 1>>(to, from, end, until, period);
  }
  if (period <= 32) {
    return repeat_period<halves<Chunk, 16>>(to, from, end, until, period);
  }
  if (period <= 64) {
    return repeat_period<halves<Chunk, 32>>(to, from, end, until, period);
  }
  if (period <= 128) {
    return repeat_period<halves<Chunk, 64>>(to, from, end, until, period);
  }
  if (period <= short_copy_max) {
    return repeat_period<halves<Chunk, 128>>(to, from, end, until, period);
  }
  std::size_t made = 0;
  for (; made < until && end - made >= period; made += period) {
    copy_long<Chunk>(to + made, from, period);
  }
  return made;
}

// Writes to[0, end) as the pattern of a period of 4 or 8 bytes: the period
// repeated across a chunk in registers, read from the source only, stored
// chunk after chunk; the rest from a copy of that chunk on the stack.
template <typename Chunk>
BMOVE_ALWAYS_INLINE void store_broadcast(byte* to, const byte* from, std::size_t end,
                                         std::size_t period) {
  constexpr std::size_t width = sizeof(Chunk);
  std::uint64_t lane = 0;
  if (period == 4) {
    std::uint32_t word = 0;
    load(word, from);
    lane = word * std::uint64_t{0x100000001};
  } else {
    load(lane, from);
  }
  const lanes_of<Chunk> chunk = lanes_of<Chunk>{} + lane;
  std::size_t at = 0;
  for (; end - at >= width; at += width) {
    store(to + at, chunk);
  }
  byte rest[width];
  store(rest, chunk);
  copy_apart_or_below<Chunk, no_band>(to + at, rest, end - at);
}

// Writes to[0, end) as the pattern of the period's first bytes of from:
// copies of the period from the source, which nothing writes, each apart
// from where it goes. A period narrower than a chunk is copied only until
// there is a chunk of the pattern, which is then stored every whole number
// of periods that fits in a chunk, and what is left after the last such
// chunk is copied from the pattern's start: one load waits on recent stores,
// where copies of what is made would wait at every step.
//
//   from: [ P )
//     to:      [ P )[ P )[ P )...[ P )    copies of the period, to a chunk
//     to:      [ made     )[ first chunk )[ first chunk )...[ rest )
template <typename Chunk>
BMOVE_ALWAYS_INLINE void make_pattern(byte* to, const byte* from, std::size_t end,
                                      std::size_t period) {
  constexpr std::size_t width = sizeof(Chunk);
  const std::size_t until = period >= width ? end : width;
  const std::size_t made = copy_periods<Chunk>(to, from, end, until, period);
  if (made == end) {
    return;
  }
  if (made < until) {
    // Less than a period is left.
    copy_apart_or_below<Chunk, no_band>(to + made, from, end - made);
    return;
  }
  // A whole number of periods, at least a chunk; the step is the most whole
  // periods a chunk holds.
  const std::size_t step = made == width ? width : made - period;
  Chunk first;
  load(first, to);
  std::size_t at = made;
  for (; end - at >= width; at += step) {
    store(to + at, first);
  }
  copy_apart_or_below<Chunk, no_band>(to + at, to, end - at);
}

// Writes at least to[0, end) as the pattern, and at most a chunk more, for a
// copy that goes on past that. A period narrower than a chunk is copied until
// there is a chunk of the pattern, which is then stored every whole number of
// periods that fits in a chunk: one load waits on recent stores, where
// doubling would wait at every step.
//
//     to: [ P )[ P )[ P )[ P )[...
//         [  first chunk   )
//                      [  first chunk   )
//                                   [  first chunk   )
template <typename Chunk>
BMOVE_ALWAYS_INLINE void make_stretch(byte* to, const byte* from, std::size_t end,
                                      std::size_t period) {
  constexpr std::size_t width = sizeof(Chunk);
  if (period >= width) {
    make_pattern<Chunk>(to, from, end, period);
    return;
  }
  for (std::size_t made = 0; made < width; made += period) {
    move_up_to_block<Chunk>(to + made, from, period);
  }
  Chunk first;
  load(first, to);
  const std::size_t step = width / period * period;
  for (std::size_t at = step; at < end; at += step) {
    store(to + at, first);
  }
}

// Keeps the compiler from moving the loads after this above the stores
// before it. A load wider than the stores that wrote its bytes waits until
// they reach the cache; loads scheduled in among those stores wait one after
// the other, where loads after all of them wait once.
BMOVE_ALWAYS_INLINE void keep_stores_before_loads() { asm volatile("" ::: "memory"); }

// A period that fits a group of chunks nearly whole times: the group at the
// start of the pattern is held in registers and stored again every whole
// number of periods that fits in it, from the stretch's end on. The stores
// lie wherever the periods put them, but nothing is loaded after the group.
// The rest after the last whole group is the held chunks that fit, and a
// chunk flush with the end taken from the stretch at its place in the
// pattern.
//
//     to: [ held group  )          [ held group  )
//         [ stretch        )[ held group  )[ held group  )..[ held ) [end)
//         |<-- stride -->|         stride: whole periods, at most a group
template <typename Chunk>
BMOVE_ALWAYS_INLINE void fill_from_registers(byte* to, const byte* from, std::size_t len,
                                             std::size_t distance, std::size_t stride) {
  constexpr std::size_t width = sizeof(Chunk);
  constexpr std::size_t group = fill_chunks * width;
  make_stretch<Chunk>(to, from, group + width, distance);
  keep_stores_before_loads();
  Chunk held[fill_chunks];
#pragma GCC unroll 16
  for (std::size_t i = 0; i < fill_chunks; ++i) {
    load(held[i], to + i * width);
  }
  std::size_t at = stride;
  for (; len - at >= group; at += stride) {
#pragma GCC unroll 16
    for (std::size_t i = 0; i < fill_chunks; ++i) {
      store(to + at + i * width, held[i]);
    }
  }
#pragma GCC unroll 16
  for (std::size_t i = 0; i < fill_chunks; ++i) {
    if (len - at >= (i + 1) * width) {
      store(to + at + i * width, held[i]);
    }
  }
  // at is a whole number of periods, as is stride.
  const std::size_t last = len - at >= width ? len - at - width : len - at - width + stride;
  Chunk end;
  load(end, to + last);
  store(to + len - width, end);
}

// Any other period. The groups are loaded from from[0, stride + group): the
// source's first distance bytes, which nothing writes, and the stretch
// to[0, made) made first. stride is a whole number of periods, so a group
// that lies stride bytes further on holds the same bytes; offset is where the
// next group's bytes lie in from[0, stride + group). The stores line up with
// chunks.
//
//   from: [  P  )[ stretch made first     )
//         [ offset ..... stride )[ group )   loaded from here
//     to:        [ stretch made first )[ group )[ group )...[ last group )
//                                       ^ on a chunk boundary   flush with the end
template <typename Chunk>
BMOVE_ALWAYS_INLINE void fill_from_stretch(byte* to, const byte* from, std::size_t len,
                                           std::size_t distance) {
  constexpr std::size_t width = sizeof(Chunk);
  constexpr std::size_t group = fill_chunks * width;
  const std::size_t stride =
      distance >= group ? distance : (group + distance - 1) / distance * distance;
  const std::size_t made = stride + group - distance;
  if (len < made + group) {
    make_pattern<Chunk>(to, from, len, distance);
    return;
  }
  make_stretch<Chunk>(to, from, made, distance);
  // The groups' stores start on the last chunk boundary in the stretch;
  // distance + at lies in (stride, 2 stride].
  // cppcheck takes the width of a vector type for 1.
  // cppcheck-suppress moduloofone
  std::size_t at = made - address(to + made) % width;
  std::size_t offset = distance + at - stride;
  for (; len - at >= group; at += group) {
    move_group<Chunk, fill_chunks>(to + at, from + offset);
    offset += group;
    if (offset >= stride) {
      offset -= stride;
    }
  }
  if (at < len) {
    const std::size_t back = at + group - len;
    offset = offset >= back ? offset - back : offset + stride - back;
    move_group<Chunk, fill_chunks>(to + len - group, from + offset);
  }
}

// A held group fills the copy where at most this part of it is stored twice;
// beyond that, the loads of the stretch, whose stores line up with chunks,
// take over (docs/performance.md).
constexpr std::size_t held_overlap_parts = 8;

// Whether a period of 4 or 8 bytes is repeated across a chunk in registers
// at every length: in 64-byte chunks, where that beats the fills below;
// narrower chunks do so only up to short_copy_max (docs/performance.md).
template <typename Chunk>
constexpr bool broadcast_at_every_length = sizeof(Chunk) >= 64;

// The pattern of period distance, 4 <= distance < len, written to to[0, len).
template <typename Chunk>
BMOVE_ALWAYS_INLINE void copy_pattern(byte* to, const byte* from, std::size_t len,
                                      std::size_t distance) {
  constexpr std::size_t width = sizeof(Chunk);
  constexpr std::size_t group = fill_chunks * width;
  if ((distance == 4 || distance == 8) &&
      (len <= short_copy_max || broadcast_at_every_length<Chunk>)) {
    store_broadcast<Chunk>(to, from, len, distance);
    return;
  }
  if (len <= short_copy_max) {
    make_pattern<Chunk>(to, from, len, distance);
    return;
  }
  const std::size_t held_stride = group / distance * distance;
  if (group - held_stride <= group / held_overlap_parts && len >= 2 * group + width) {
    fill_from_registers<Chunk>(to, from, len, distance, held_stride);
  } else {
    fill_from_stretch<Chunk>(to, from, len, distance);
  }
}

template <typename Chunk>
BMOVE_ALWAYS_INLINE void* copy_above(byte* to, const byte* from, std::uint32_t len,
                                     std::uintptr_t distance) {
  if (distance < widest_unit) {
    copy_close_above<Chunk>(to, len, distance);
    return to;
  }
  copy_pattern<Chunk>(to, from, len, distance);
  return to;
}

}  // namespace bmove_detail

// Each variant's own copy of this case, out of line, so that the copies
// between ranges apart keep their registers and their short path to
// themselves, as if it were not there. The entry function reaches it through
// a cold stub (copy.h), which lays the entry out as before; the copy itself
// is built for speed, not size, and kept used, so that the compiler does not take it for
// cold because only the stub calls it. Out of line, it needs the instruction
// set of its variant: each variant's entry function passes copy() its own,
// built for the same instruction set. Local to each object, so that no linker
// merges the ones that builds for other instruction sets made.
#define BMOVE_OVERLAP_COPY static inline __attribute__((noinline, used)) BMOVE_UNINSTRUMENTED

#endif
