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

// Where a chunk of the pattern at each phase (0 <= phase < period) lies.
template <typename Chunk>
struct period_chunks {
  static constexpr std::size_t width = sizeof(Chunk);
  const byte* from;
  // Phases from wrap on are read from the stretch, stretch[i] holding the
  // pattern at phase wrap + i.
  std::size_t wrap;
  byte stretch[3 * width];

  BMOVE_ALWAYS_INLINE period_chunks(const byte* start, std::size_t d)
      : from(start), wrap(d > width ? d - width : 0) {
    if (d >= width) {
      move_group<Chunk, 1>(stretch, from + wrap);
      move_group<Chunk, 1>(stretch + width, from);
      return;
    }
    // Copies of P, each from the source, to at least width + d - 1 bytes.
    for (std::size_t made = 0; made < width + d - 1; made += d) {
      move_up_to_block<Chunk>(stretch + made, from, d);
    }
  }

  BMOVE_ALWAYS_INLINE const byte* at(std::size_t phase) const {
    return phase < wrap ? from + phase : stretch + (phase - wrap);
  }
};

// phase + step mod period, both below it.
BMOVE_ALWAYS_INLINE std::size_t phase_after(std::size_t phase, std::size_t step,
                                            std::size_t period) {
  phase += step;
  return phase >= period ? phase - period : phase;
}

// Writes to[0, len) as the pattern of the period d bytes at from, which the
// fill does not write, 0 < d.
template <typename Chunk>
BMOVE_ALWAYS_INLINE void fill_pattern(byte* to, const byte* from, std::size_t len, std::size_t d) {
  constexpr std::size_t width = sizeof(Chunk);
  const period_chunks<Chunk> pattern(from, d);
  if (len <= width) {
    move_up_to_block<Chunk>(to, pattern.at(0), len);
    return;
  }
  Chunk head;
  Chunk tail;
  load(head, pattern.at(0));
  load(tail, pattern.at((len - width) % d));
  store(to + len - width, tail);
  // cppcheck takes the width of a vector type for 1.
  // cppcheck-suppress moduloofone
  std::size_t at = width - address(to) % width;
  std::size_t phase[fill_chunks];
  phase[0] = at % d;
  const std::size_t step = width % d;
  for (std::size_t i = 1; i < fill_chunks; ++i) {
    phase[i] = phase_after(phase[i - 1], step, d);
  }
  const std::size_t round_step = fill_chunks * width % d;
  for (; len - at >= fill_chunks * width; at += fill_chunks * width) {
#pragma GCC unroll 4
    for (std::size_t i = 0; i < fill_chunks; ++i) {
      Chunk chunk;
      load(chunk, pattern.at(phase[i]));
      store(to + at + i * width, chunk);
      phase[i] = phase_after(phase[i], round_step, d);
    }
  }
  for (std::size_t i = 0; len - at >= width; at += width, ++i) {
    Chunk chunk;
    load(chunk, pattern.at(phase[i]));
    store(to + at, chunk);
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
