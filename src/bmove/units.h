#ifndef BMOVE_UNITS_H
#define BMOVE_UNITS_H

// Fixed-width moves for the routine's own use. Each unit is read whole into a
// local and then written, at any alignment. Every copy has a constant size
// and is expanded in place whatever the compiler, target and optimisation
// level: the routine never calls the C library.

#include <cstddef>
#include <cstdint>

#if defined(__has_feature)
#if __has_feature(memory_sanitizer)
#define BMOVE_MEMORY_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BMOVE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BMOVE_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef BMOVE_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif
#ifdef BMOVE_MEMORY_SANITIZER
#include <sanitizer/msan_interface.h>
#endif

// No function of the routine is instrumented, whatever flags the build adds:
// -pg and -finstrument-functions would have each call mcount or
// __cyg_profile_func_enter and _exit, which only the C library or a profiler
// provides. GCC and clang instrument functions inlined into others too.
#define BMOVE_UNINSTRUMENTED __attribute__((no_instrument_function))

// Everything here is built for the instruction set of the variant that
// inlines it, so nothing may stay out of line, whatever the optimisation level.
#define BMOVE_ALWAYS_INLINE inline __attribute__((always_inline)) BMOVE_UNINSTRUMENTED

namespace bmove_detail {

using byte = unsigned char;

// The chunks the grouped copies move, by width in bytes.
using chunk_16 = byte __attribute__((vector_size(16)));
using chunk_32 = byte __attribute__((vector_size(32)));
using chunk_64 = byte __attribute__((vector_size(64)));

// Copies Size bytes, one at a time, as straight-line code: no loop for the
// compiler to turn back into a call to memcpy.
template <std::size_t Size>
BMOVE_ALWAYS_INLINE void copy_bytes(byte* to, const byte* from) {
  if constexpr (Size > 0) {
    *to = *from;
    copy_bytes<Size - 1>(to + 1, from + 1);
  }
}

// Where the processor loads and stores at any alignment, a copy of a
// constant size is one compiler builtin, expanded in place: clang promises it
// for __builtin_memcpy_inline, and GCC does it for __builtin_memcpy there.
// Elsewhere (riscv64, 32-bit Arm) both may call memmove or memcpy for a
// pointer of unknown alignment, so there the bytes go one at a time.
#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__s390x__) || \
    (defined(__powerpc64__) && defined(__LITTLE_ENDIAN__))
// MemorySanitizer (clang 14) does not carry the initialisation of the bytes
// an inline copy moves; it routes the plain builtin through its own copy.
#if defined(__clang__) && !defined(BMOVE_MEMORY_SANITIZER)
#define BMOVE_FIXED_COPY(to, from, size) __builtin_memcpy_inline(to, from, size)
#else
#define BMOVE_FIXED_COPY(to, from, size) __builtin_memcpy(to, from, size)
#endif
#else
#define BMOVE_FIXED_COPY_BY_BYTES 1
#endif

// Units travel by reference: a vector passed or returned by value would
// change the calling convention between the variants built for different
// instruction sets.
template <typename Unit>
BMOVE_ALWAYS_INLINE void load(Unit& unit, const byte* from) {
#ifdef BMOVE_FIXED_COPY_BY_BYTES
  copy_bytes<sizeof unit>(reinterpret_cast<byte*>(&unit), from);
#else
  BMOVE_FIXED_COPY(&unit, from, sizeof unit);
#endif
}

template <typename Unit>
BMOVE_ALWAYS_INLINE void store(byte* to, const Unit& unit) {
#ifdef BMOVE_FIXED_COPY_BY_BYTES
  copy_bytes<sizeof unit>(to, reinterpret_cast<const byte*>(&unit));
#else
  BMOVE_FIXED_COPY(to, &unit, sizeof unit);
#endif
}

// Where the build asks for it (BMOVE_CHUNKS_AS_VECTORS, CMakeLists.txt), a
// chunk is read and written as a vector at alignment 1, which keeps it in a
// vector register: there GCC (12) moves a vector that __builtin_memcpy
// copies through pairs of general-purpose registers, with a stack frame
// around them. The may_alias types may reach any bytes.
#ifdef BMOVE_CHUNKS_AS_VECTORS
template <typename Chunk>
struct unaligned_of;
#define BMOVE_UNALIGNED_CHUNK(chunk)                                  \
  template <>                                                         \
  struct unaligned_of<chunk> {                                        \
    typedef chunk type __attribute__((aligned(1), may_alias));        \
  };                                                                  \
  BMOVE_ALWAYS_INLINE void load(chunk& unit, const byte* from) {      \
    unit = *reinterpret_cast<const unaligned_of<chunk>::type*>(from); \
  }                                                                   \
  BMOVE_ALWAYS_INLINE void store(byte* to, const chunk& unit) {       \
    *reinterpret_cast<unaligned_of<chunk>::type*>(to) = unit;         \
  }
BMOVE_UNALIGNED_CHUNK(chunk_16)
BMOVE_UNALIGNED_CHUNK(chunk_32)
BMOVE_UNALIGNED_CHUNK(chunk_64)
#undef BMOVE_UNALIGNED_CHUNK
#endif

template <typename Unit>
BMOVE_ALWAYS_INLINE void move(byte* to, const byte* from) {
  Unit unit;
  load(unit, from);
  store(to, unit);
}

BMOVE_ALWAYS_INLINE void move_1(byte* to, const byte* from) { move<std::uint8_t>(to, from); }
BMOVE_ALWAYS_INLINE void move_2(byte* to, const byte* from) { move<std::uint16_t>(to, from); }
BMOVE_ALWAYS_INLINE void move_4(byte* to, const byte* from) { move<std::uint32_t>(to, from); }

// Before a copy of len bytes between ranges apart that the sanitizers do not
// see into (an instruction's own, or one written out in assembly): AddressSanitizer's
// check of both ranges, and MemorySanitizer's note that the destination takes
// the source's state of initialisation.
BMOVE_ALWAYS_INLINE void before_unseen_copy([[maybe_unused]] byte* to,
                                            [[maybe_unused]] const byte* from,
                                            [[maybe_unused]] std::size_t len) {
#ifdef BMOVE_ADDRESS_SANITIZER
  if (__asan_region_is_poisoned(to, len) != nullptr ||
      __asan_region_is_poisoned(const_cast<byte*>(from), len) != nullptr) {
    __builtin_trap();
  }
#endif
#ifdef BMOVE_MEMORY_SANITIZER
  __msan_copy_shadow(to, from, len);
#endif
}

BMOVE_ALWAYS_INLINE std::uintptr_t address(const void* pointer) {
  return reinterpret_cast<std::uintptr_t>(pointer);
}

}  // namespace bmove_detail

#endif
