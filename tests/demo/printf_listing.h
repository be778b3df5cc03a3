#ifndef BMOVE_TESTS_PRINTF_LISTING_H
#define BMOVE_TESTS_PRINTF_LISTING_H

// What the program's tests and the listing fuzzer hold the listing writer
// against, written straight from the listing's format and sharing nothing with
// the code under test.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace oracles {

// A listing as printf lays it out: each element in a field of four ("%4d",
// "%4c"), ten to a line, a space after each field that does not end a line.

inline std::string listing_field(std::int32_t value) {
  char field[16];
  std::snprintf(field, sizeof field, "%4d", static_cast<int>(value));
  return field;
}

// Put together by hand: printed, a '\0' would end the field.
inline std::string listing_field(char value) { return std::string(3, ' ') + value; }

template <typename Element>
std::string printf_listing(const std::vector<Element>& elements) {
  std::string text;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    text += listing_field(elements[i]);
    text += (i + 1) % 10 == 0 ? '\n' : ' ';
  }
  return text;
}

}  // namespace oracles

#endif
