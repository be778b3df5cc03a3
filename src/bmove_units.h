#ifndef BMOVE_UNITS_H
#define BMOVE_UNITS_H

// Fixed-width moves for the routine's own use. Each unit is read whole into a
// local and then written, at any alignment. The copies are compiler builtins
// of a constant size, which every compiler and optimisation level expands in
// place: the routine never calls the C library.

#include <cstddef>
#include <cstdint>

namespace bmove_detail {

using byte = unsigned char;

#if defined(__clang__)
#define BMOVE_FIXED_COPY(to, from, size) __builtin_memcpy_inline(to, from, size)
#else
#define BMOVE_FIXED_COPY(to, from, size) __builtin_memcpy(to, from, size)
#endif

// Units travel by reference: a vector passed or returned by value would
// change the calling convention between the versions built for different
// instruction sets.
template <typename Unit>
inline void load(Unit& unit, const byte* from) {
  BMOVE_FIXED_COPY(&unit, from, sizeof unit);
}

template <typename Unit>
inline void store(byte* to, const Unit& unit) {
  BMOVE_FIXED_COPY(to, &unit, sizeof unit);
}

template <typename Unit>
inline void move(byte* to, const byte* from) {
  Unit unit;
  load(unit, from);
  store(to, unit);
}

inline void move_1(byte* to, const byte* from) { move<std::uint8_t>(to, from); }
inline void move_2(byte* to, const byte* from) { move<std::uint16_t>(to, from); }
inline void move_4(byte* to, const byte* from) { move<std::uint32_t>(to, from); }

inline std::uintptr_t address(const void* pointer) {
  return reinterpret_cast<std::uintptr_t>(pointer);
}

}  // namespace bmove_detail

#endif
