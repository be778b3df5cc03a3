#ifndef BMOVE_AARCH64_FILL_STP_H
#define BMOVE_AARCH64_FILL_STP_H

// The copy to a destination 4 bytes or more above an overlapping source on
// AArch64: the source's first d bytes P repeated (overlap.h), written by
// stores of registers that hold the pattern, nothing loaded from the
// destination.
//
// Up to 128 bytes a period, eight Q registers hold the first 128 bytes of
// the pattern, made once on the stack from P (which nothing writes), and
// are stored again and again, four STP a round, a stride of whole periods
// on (the most a round holds): every round starts at a multiple of d, so it
// writes the pattern at its own place. The rest after the last round is the
// registers that fit and a chunk flush with the end, taken from the stack.
//
//   stack:  [ P )[ P )[ P )[ P ).. 128 + 16 bytes
//      to:  [ 8 Q registers  )      [ 8 Q registers  )
//           [ P )[ P )[ P )[ P )[ 8 Q registers  )[...    [ end )
//           |<-- stride -->|     stride: whole periods, at most 128
//
// Longer periods are copies of P from the source, one after the other.

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>

#include "../copy.h"
#include "../units.h"

namespace bmove_detail {

constexpr std::size_t stp_chunk = 16;
// The registers a round stores, and the bytes they hold.
constexpr std::size_t stp_round_chunks = 8;
constexpr std::size_t stp_round = stp_round_chunks * stp_chunk;

// Writes stretch[0, size) as the pattern of period d <= size from from: one
// copy of P, then what is made copied after itself until size.
BMOVE_ALWAYS_INLINE void make_pattern_stretch(byte* stretch, std::size_t size, const byte* from,
                                              std::size_t d) {
  move_up_to_block<chunk_16>(stretch, from, d);
  for (std::size_t made = d; made < size; made *= 2) {
    move_up_to_block<chunk_16>(stretch + made, stretch, made < size - made ? made : size - made);
  }
}

// Writes to[0, len) as the pattern of period d (4 <= d <= 128) at from, which
// nothing here writes.
BMOVE_ALWAYS_INLINE void fill_by_registers(byte* to, const byte* from, std::size_t len,
                                           std::size_t d) {
  alignas(stp_chunk) byte stretch[stp_round + stp_chunk];
  make_pattern_stretch(stretch, sizeof stretch, from, d);
  if (len < stp_chunk) {
    below_fall_through<chunk_16>::move(to, stretch, len);
    return;
  }
  uint8x16_t held[stp_round_chunks];
#pragma GCC unroll 8
  for (std::size_t i = 0; i < stp_round_chunks; ++i) {
    held[i] = vld1q_u8(stretch + i * stp_chunk);
  }
  const std::size_t stride = stp_round / d * d;
  std::size_t at = 0;
  for (; len - at >= stp_round; at += stride) {
#pragma GCC unroll 8
    for (std::size_t i = 0; i < stp_round_chunks; ++i) {
      vst1q_u8(to + at + i * stp_chunk, held[i]);
    }
  }
  // The pattern starts afresh at at, fewer than 128 bytes before the end.
  const std::size_t rest = len - at;
#pragma GCC unroll 8
  for (std::size_t i = 0; i + 1 < stp_round_chunks; ++i) {
    if (rest >= (i + 1) * stp_chunk) {
      vst1q_u8(to + at + i * stp_chunk, held[i]);
    }
  }
  // The chunk flush with the end, where the stretch holds its bytes: from
  // at, or from the round before it where it starts below at.
  const std::size_t end = rest >= stp_chunk ? rest - stp_chunk : rest + stride - stp_chunk;
  vst1q_u8(to + len - stp_chunk, vld1q_u8(stretch + end));
}

// The copy to to, distance bytes above from, 4 <= distance < len: the pattern
// of the source's first distance bytes.
BMOVE_ALWAYS_INLINE void fill_pattern_stp(byte* to, const byte* from, std::size_t len,
                                          std::size_t distance) {
  if (distance <= stp_round) {
    fill_by_registers(to, from, len, distance);
    return;
  }
  std::size_t at = 0;
  for (; len - at > distance; at += distance) {
    copy_apart_or_below<chunk_16, no_band>(to + at, from, distance);
  }
  copy_apart_or_below<chunk_16, no_band>(to + at, from, len - at);
}

}  // namespace bmove_detail

#endif
