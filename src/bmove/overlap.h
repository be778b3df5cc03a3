#ifndef BMOVE_OVERLAP_H
#define BMOVE_OVERLAP_H

// The copy to a destination above an overlapping source, distance bytes
// above it, 0 < distance < len, in chunks of any width: the portable one,
// which a variant may replace with its own (overlap_copy, copy.h).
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
// So any store of the final bytes will do, in any order and at any width;
// the rest after the last whole block of a distance of 1 to 3 is such a
// pattern too (close_overlap.h has the blocks). The fill stores each chunk
// of the destination once, aligned, from a register loaded at the chunk's
// place in the pattern (its phase): from P itself, which nothing writes, or,
// where the chunk would run past P's end, from a stretch of the pattern made
// once on the stack. Nothing is loaded from the destination, so no load
// waits on the fill's own stores.
//
//   stretch: [ P's last chunk )[ P's first chunk )   (P wider than a chunk)
//            [ P )[ P )[ P )[..                     (P narrower: P repeated)
//        to: [head  )   |chunk |chunk |chunk |...|chunk |  [ tail )
//                       ^ aligned                          flush with the end

#include <cstddef>
#include <cstdint>

#include "close_overlap.h"
#include "copy.h"
#include "reference.h"
#include "units.h"

namespace bmove_detail {

// The widest unit of the defining order, a 32-bit word.
constexpr std::size_t widest_unit = 4;
// Chunks stored by each round of the fill, each with its own phase.
constexpr std::size_t fill_chunks = 4;

// A period as the fill reads it: P itself for a period of a chunk or more,
// and the stretch from P's last chunk into its first, where chunks run past
// P's end; a shorter period as the shortest multiple of it that is a chunk
// or more, P repeated on the stack, where every chunk is read.
template <typename Chunk>
struct period_chunks {
  static constexpr std::size_t width = sizeof(Chunk);
  const byte* from;
  std::size_t period;
  // stretch[i] is the pattern at phase across + i.
  std::size_t across;
  byte stretch[4 * width];

  BMOVE_ALWAYS_INLINE period_chunks(const byte* start, std::size_t d)
      : from(start), period(d), across(d - width) {
    if (d >= width) {
      move_group<Chunk, 1>(stretch, from + across);
      move_group<Chunk, 1>(stretch + width, from);
      return;
    }
    from = stretch;
    period = (width + d - 1) / d * d;
    across = 0;
    // Copies of P, each from the source.
    for (std::size_t made = 0; made < period + width; made += d) {
      move_up_to_block<Chunk>(stretch + made, start, d);
    }
  }

  // Where the chunk at phase lies.
  BMOVE_ALWAYS_INLINE const byte* at(std::size_t phase) const {
    return phase + width <= period ? from + phase : stretch + (phase - across);
  }
};

// Writes to[0, len) as the pattern of the period d bytes at from, which the
// fill does not write, 0 < d. The chunks between P's start and its end
// follow one another in P, so they are copied as from ranges apart, a group
// at a time; the chunk across P's end is the one loaded from the stretch.
template <typename Chunk>
BMOVE_ALWAYS_INLINE void fill_pattern(byte* to, const byte* from, std::size_t len, std::size_t d) {
  constexpr std::size_t width = sizeof(Chunk);
  const period_chunks<Chunk> pattern(from, d);
  if (len <= width) {
    move_up_to_block<Chunk>(to, pattern.at(0), len);
    return;
  }
  Chunk head;
  load(head, pattern.at(0));
  move_group<Chunk, 1>(to + len - width, pattern.at((len - width) % pattern.period));
  // cppcheck takes the width of a vector type for 1.
  // cppcheck-suppress moduloofone
  std::size_t at = width - address(to) % width;
  std::size_t phase = at % pattern.period;
  while (len - at >= width) {
    if (phase + width > pattern.period) {
      move_group<Chunk, 1>(to + at, pattern.at(phase));
      at += width;
      phase += width - pattern.period;
      continue;
    }
    // The chunks up to P's end, or to the end of the copy.
    const std::size_t run = (pattern.period - phase < len - at ? pattern.period - phase : len - at);
    const std::size_t end = at + run / width * width;
    for (; end - at >= fill_chunks * width;
         at += fill_chunks * width, phase += fill_chunks * width) {
      move_group<Chunk, fill_chunks>(to + at, pattern.from + phase);
    }
    for (; at < end; at += width, phase += width) {
      move_group<Chunk, 1>(to + at, pattern.from + phase);
    }
    phase = phase == pattern.period ? 0 : phase;
  }
  // Last: it shares a line with the end of P.
  store(to, head);
}

// The copy to a destination distance bytes above the source, in chunks of
// that type: the gather of close_overlap.h for the whole blocks of a
// distance below a word, the fill for the rest.
template <typename Chunk>
BMOVE_ALWAYS_INLINE void* copy_above(byte* to, const byte* from, std::uint32_t len,
                                     std::uintptr_t distance) {
  std::size_t blocks = 0;
  if (distance < widest_unit && len >= block_size) {
    blocks = len / block_size * block_size;
    gather_blocks<Chunk>(to, len, distance);
  }
  if (len > blocks) {
    fill_pattern<Chunk>(to + blocks, from + blocks, len - blocks, distance);
  }
  return to;
}

}  // namespace bmove_detail

// Each variant's own copy of this case, out of line, so that the copies
// between ranges apart keep their registers and their short path to
// themselves, as if it were not there. The entry function reaches it through
// a cold stub (copy.h), which lays the entry out as before; the copy itself
// is built for speed, not size, and kept used, so that the compiler does not
// take it for cold because only the stub calls it. Out of line, it needs the
// instruction set of its variant: each variant's entry function passes
// copy() its own, built for the same instruction set. Local to each object,
// so that no linker merges the ones that builds for other instruction sets
// made.
#define BMOVE_OVERLAP_COPY static inline __attribute__((noinline, used)) BMOVE_UNINSTRUMENTED

#endif
