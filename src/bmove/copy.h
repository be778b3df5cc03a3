#ifndef BMOVE_COPY_H
#define BMOVE_COPY_H

// The copy, for one chunk type: whole 256-byte blocks upward, then the rest.
//
// The defining order of the moves is in reference.h. Wherever it makes no
// difference to the bytes left behind, the copy moves the data in wider
// groups: every group is read whole before any of it is written, and groups
// go upward. That leaves exactly the reference's bytes whenever the
// destination is at or below the source, or the ranges are apart: every byte
// is then read before anything overwrites it, so any upward copy whose groups
// are read before they are written gives the source's old bytes. A
// destination above an overlapping source is the case of overlap.h.
//
// Variants with a band hand long copies between ranges wholly apart to a
// copy of the processor's own (x86-64: `rep movsb`, x86_64/movsb_band.h),
// wherever the ranges lie in their pages: every source byte is then read
// before anything lands on it whatever order the processor moves them in.
//
// Every helper is inlined into the variant that uses it, so that it is built
// for that variant's instruction set.

#include <cstddef>
#include <cstdint>

#include "units.h"

namespace bmove_detail {

// len bytes held as Count units from the start of a range and Count flush
// with its end; they may overlap. Needs Count units <= len <= 2 Count units.
template <typename Unit, std::size_t Count>
struct ends {
  static constexpr std::size_t width = sizeof(Unit);
  Unit head[Count];
  Unit tail[Count];

  BMOVE_ALWAYS_INLINE void load_from(const byte* from, std::size_t len) {
#pragma GCC unroll 16
    for (std::size_t i = 0; i < Count; ++i) {
      load(head[i], from + i * width);
      load(tail[i], from + len - (Count - i) * width);
    }
  }

  // The end goes first: measured faster than the other order where the
  // halves overlap, and no slower elsewhere.
  BMOVE_ALWAYS_INLINE void store_to(byte* to, std::size_t len) const {
#pragma GCC unroll 16
    for (std::size_t i = 0; i < Count; ++i) {
      store(to + len - (Count - i) * width, tail[i]);
    }
#pragma GCC unroll 16
    for (std::size_t i = 0; i < Count; ++i) {
      store(to + i * width, head[i]);
    }
  }
};

template <std::size_t Width>
struct chunk_of;
template <>
struct chunk_of<16> {
  using type = chunk_16;
};
template <>
struct chunk_of<32> {
  using type = chunk_32;
};
template <>
struct chunk_of<64> {
  using type = chunk_64;
};

// Half to 2 Half bytes held as their first and last Half bytes, in chunks
// no wider than Chunk.
template <typename Chunk, std::size_t Half>
using halves = ends<typename chunk_of<(sizeof(Chunk) < Half ? sizeof(Chunk) : Half)>::type,
                    Half / (sizeof(Chunk) < Half ? sizeof(Chunk) : Half)>;

template <typename Chunk, std::size_t Half>
BMOVE_ALWAYS_INLINE void move_halves(byte* to, const byte* from, std::size_t len) {
  halves<Chunk, Half> held;
  held.load_from(from, len);
  held.store_to(to, len);
}

// What a band did with a copy: took it, or left it to the loop.
enum class band_copy { taken, left };

// The variants without a band. A band takes a long copy between ranges apart
// where it is faster: enabled, copied<Chunk>(to, from, len) says what it did
// with it.
struct no_band {
  static constexpr bool enabled = false;
};

// Moves 4 to 16 bytes as four 32-bit words, all read before any is
// written, with no branch between the lengths: a word at each end, and a
// word `second` bytes from each end (4 from 8 bytes on, 8 at 16 bytes, 0
// below 8), which covers what the two ends leave between them.
//
//   4-7:  [ w0 = w1 )        8-15: [ w0 )[ w1 )        16: [ w0 )[ w2 )[ w1 )[ w3 )
//            [ w2 = w3 )                [ w2 )[ w3 )
BMOVE_ALWAYS_INLINE void move_4_to_16(byte* to, const byte* from, std::size_t len) {
  const std::size_t second = len / 8 * 4;
  std::uint32_t word[4];
  load(word[0], from);
  load(word[1], from + second);
  load(word[2], from + len - 4 - second);
  load(word[3], from + len - 4);
  store(to + len - 4, word[3]);
  store(to + len - 4 - second, word[2]);
  store(to + second, word[1]);
  store(to, word[0]);
}

// Moves up to 3 bytes, all read before any is written: the first, the
// middle and the last byte, which may be the same.
BMOVE_ALWAYS_INLINE void move_up_to_3(byte* to, const byte* from, std::size_t len) {
  if (len == 0) {
    return;
  }
  byte first = 0;
  byte middle = 0;
  byte last = 0;
  load(first, from);
  load(middle, from + len / 2);
  load(last, from + len - 1);
  store(to + len - 1, last);
  store(to + len / 2, middle);
  store(to, first);
}

// The short copies' classes of length: below the first, a block of its own;
// up to the second, their first and last 64 bytes, straight through.
constexpr std::size_t fall_through_min = 64;
constexpr std::size_t fall_through_max = 2 * fall_through_min;

// Moves fewer than fall_through_min bytes, all read before any is written,
// testing the length from the longest class down: each class but the last
// leaves the test with one taken branch, and up to 3 bytes fall through. An
// instruction set that moves them all in one masked load and store gives
// its chunk type a below_fall_through of its own (x86_64/masked_short.h).
template <typename Chunk>
struct below_fall_through {
  BMOVE_ALWAYS_INLINE static void move(byte* to, const byte* from, std::size_t len) {
    if (len >= 32) [[unlikely]] {
      move_halves<Chunk, 32>(to, from, len);
    } else if (len >= 16) [[unlikely]] {
      move_halves<Chunk, 16>(to, from, len);
    } else if (len >= 4) [[unlikely]] {
      move_4_to_16(to, from, len);
    } else {
      move_up_to_3(to, from, len);
    }
  }
};

// The longest copy moved straight through by every chunk width, all read
// before any is written; longer ones loop. Equal to the definition's block
// size, but a choice of its own: either may change without the other.
constexpr std::size_t short_copy_max = 256;

// Whether up to twice short_copy_max go straight through, all read and then
// all written, in chunks of this type: 64-byte chunks take 8 loads and 8
// stores; narrower ones loop.
template <typename Chunk>
constexpr bool twice_short_copy_straight = sizeof(Chunk) >= 64;
constexpr std::size_t twice_short_copy_max = 2 * short_copy_max;

// Moves a short copy straight through, all read before any is written, in
// chunks flush with the start and the end of the range; says whether len was
// short enough (nothing is moved otherwise). The lengths are laid out so that
// each class takes as few taken branches as the C library's memmove:
//
//   len:  0   fall_through_min   fall_through_max   short_copy_max  (twice)
//         [ 1 taken, then  )[ straight through  ]( 1 taken      ]( 2 taken ]
//          below_fall_through
//
// The likely and unlikely marks say which lengths run without a taken
// branch, not how often each comes.
template <typename Chunk>
BMOVE_ALWAYS_INLINE bool moved_short(byte* to, const byte* from, std::size_t len) {
  if (len < fall_through_min) [[unlikely]] {
    below_fall_through<Chunk>::move(to, from, len);
  } else if (len <= fall_through_max) [[likely]] {
    move_halves<Chunk, fall_through_min>(to, from, len);
  } else if (len <= short_copy_max) [[likely]] {
    move_halves<Chunk, fall_through_max>(to, from, len);
  } else if (twice_short_copy_straight<Chunk> && len <= twice_short_copy_max) {
    move_halves<Chunk, short_copy_max>(to, from, len);
  } else {
    return false;
  }
  return true;
}

// Moves at most short_copy_max bytes, all read before any is written.
template <typename Chunk>
BMOVE_ALWAYS_INLINE void move_up_to_block(byte* to, const byte* from, std::size_t len) {
  static_cast<void>(moved_short<Chunk>(to, from, len));
}

// Moves one group of Count chunks: all read, then all written.
template <typename Chunk, std::size_t Count>
BMOVE_ALWAYS_INLINE void move_group(byte* to, const byte* from) {
  constexpr std::size_t width = sizeof(Chunk);
  Chunk group[Count];
#pragma GCC unroll 16
  for (std::size_t i = 0; i < Count; ++i) {
    load(group[i], from + i * width);
  }
#pragma GCC unroll 16
  for (std::size_t i = 0; i < Count; ++i) {
    store(to + i * width, group[i]);
  }
}

// A long copy reads its last group of this many bytes first.
constexpr std::size_t group_bytes = 128;
// It moves the bytes before that this many chunks at a time. Beside the first
// chunk and the last group, that is 11 of the 32 vector registers with 64-byte
// chunks and 13 of 16 with 32-byte chunks; with 16-byte chunks it is 17 of
// 16, so there one value waits on the stack until the end of the copy.
constexpr std::size_t bulk_chunks = 8;

// Copies more than short_copy_max bytes to a destination at or below the source, or
// apart from it. The first chunk and the last group are read before anything
// is written; between them, groups go upward with their stores aligned to the
// chunk width; the first chunk and the last group are written last.
template <typename Chunk>
BMOVE_ALWAYS_INLINE void copy_long(byte* to, const byte* from, std::size_t len) {
  constexpr std::size_t width = sizeof(Chunk);
  constexpr std::size_t count = group_bytes / width;
  Chunk first;
  load(first, from);
  Chunk last[count];
#pragma GCC unroll 16
  for (std::size_t i = 0; i < count; ++i) {
    load(last[i], from + len - group_bytes + i * width);
  }
  const std::size_t last_start = len - group_bytes;
  // cppcheck takes the width of a vector type for 1.
  // cppcheck-suppress moduloofone
  std::size_t done = width - address(to) % width;
  for (; done + bulk_chunks * width <= last_start; done += bulk_chunks * width) {
    move_group<Chunk, bulk_chunks>(to + done, from + done);
  }
  // Then fewer than bulk_chunks chunks up to the last group, so that it
  // overlaps them by less than a chunk: a group of 4, of 2 and of 1, each
  // where what is left needs it, the last one reaching into the last group.
  static_assert(bulk_chunks == 8, "a group of 4, 2 and 1 moves up to 8 chunks");
  if (done + 4 * width <= last_start) {
    move_group<Chunk, 4>(to + done, from + done);
    done += 4 * width;
  }
  if (done + 2 * width <= last_start) {
    move_group<Chunk, 2>(to + done, from + done);
    done += 2 * width;
  }
  if (done + width <= last_start) {
    move_group<Chunk, 1>(to + done, from + done);
    done += width;
  }
  if (done < last_start) {
    move_group<Chunk, 1>(to + done, from + done);
  }
#pragma GCC unroll 16
  for (std::size_t i = 0; i < count; ++i) {
    store(to + last_start + i * width, last[i]);
  }
  store(to, first);
}

// Copies to a destination at or below the source, or apart from it, where
// every byte is read before anything lands on it: a short copy straight
// through (moved_short), a longer one by the band where it takes it and by
// the long loop otherwise.
template <typename Chunk, typename Band>
BMOVE_ALWAYS_INLINE void copy_apart_or_below(byte* to, const byte* from, std::size_t len) {
  if (moved_short<Chunk>(to, from, len)) [[likely]] {
    return;
  }
  if constexpr (Band::enabled) {
    if (Band::template copied<Chunk>(to, from, len) == band_copy::taken) {
      return;
    }
  }
  copy_long<Chunk>(to, from, len);
}

// Each variant's entry function starts on a cache line of its own, so that the
// timing of short copies does not depend on where the linker places it.
#define BMOVE_ENTRY __attribute__((aligned(64))) BMOVE_UNINSTRUMENTED

// The copy to a destination above an overlapping source (overlap.h), which
// each variant keeps out of line, built for its own instruction set.
using overlap_copy = void*(byte* to, const byte* from, std::uint32_t len, std::uintptr_t distance);

// The call of the overlap copy, cold: the compiler then lays the entry
// function out for the copies between ranges apart and the call far from
// their path. The stub itself is a jump; the copy behind it is not cold.
template <overlap_copy* CopyOverlap>
static inline __attribute__((cold, noinline)) BMOVE_UNINSTRUMENTED void* copy_overlap_cold(
    byte* to, const byte* from, std::uint32_t len, std::uintptr_t distance) {
  return CopyOverlap(to, from, len, distance);
}

// A variant's entry function.
using entry_function = void*(void* dst, const void* src, std::uint32_t len);

// The whole routine, for one chunk type, inlined into a variant's entry
// function. Band, where enabled, takes long copies between ranges apart;
// CopyOverlap is the variant's own copy of the overlap case.
template <typename Chunk, typename Band, overlap_copy* CopyOverlap>
BMOVE_ALWAYS_INLINE void* copy(void* dst, const void* src, std::uint32_t len) {
  byte* const to = static_cast<byte*>(dst);
  const byte* const from = static_cast<const byte*>(src);
  // How far the destination lies above the source; a destination below the
  // source wraps round to a distance no length reaches.
  const std::uintptr_t distance = address(to) - address(from);
  if (distance >= len) {
    copy_apart_or_below<Chunk, Band>(to, from, len);
    return dst;
  }
  if (distance == 0) {
    return dst;  // every byte would be written with itself
  }
  return copy_overlap_cold<CopyOverlap>(to, from, len, distance);
}

}  // namespace bmove_detail

#endif
