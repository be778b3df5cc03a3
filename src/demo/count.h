#ifndef BMOVE_DEMO_COUNT_H
#define BMOVE_DEMO_COUNT_H

#include <cstdint>
#include <optional>

// The largest count whose integer array, at 4 bytes an element, still fits
// the 32-bit byte count that bmove takes.
inline constexpr std::int32_t max_count = INT32_MAX / 2;

// Reads a count the way atoi reads a number: leading white space is skipped,
// an optional sign and the decimal digits up to the first other character
// are taken, and text without leading digits reads as 0. Unlike atoi it
// cannot overflow: a number below 0 or above max_count, however long, gives
// no count.
std::optional<std::int32_t> read_count(const char* text);

#endif
