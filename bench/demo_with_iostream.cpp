// bmove-demo written the straightforward way, each element through
// std::cout << std::setw(4): the yardstick for the listing's speed.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>

#include "bmove.h"

namespace {

// Prints each element right-aligned in a field at least 4 wide, ten to a line; char elements print
// as characters, so each 'x' shows as three spaces then x.
template <typename Element>
void list(const Element* elements, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    std::cout << std::setw(4) << elements[i];
    // A line break after every tenth element (i = 9, 19, ...), a space after each other one.
    std::cout << ((i + 1) % 10 == 0 ? '\n' : ' ');
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "needs arguments" << std::endl;
    return 1;
  }
  const std::int32_t count = std::atoi(argv[1]);
  auto* int_dst = new std::int32_t[count];
  auto* int_src = new std::int32_t[count];
  for (std::int32_t i = 0; i < count; ++i) {
    int_src[i] = i;
  }
  // Copies the whole int array as bytes: count elements of 4 bytes each, so 100 elements move as
  // 400 bytes.
  bmove(int_dst, int_src, static_cast<std::uint32_t>(count) * 4);
  list(int_dst, count);
  // Separates the two listings and flushes the stream.
  std::cout << std::endl;

  auto* char_dst = new char[count];
  auto* char_src = new char[count];
  std::memset(char_src, 'x', static_cast<std::size_t>(count));
  bmove(char_dst, char_src, static_cast<std::uint32_t>(count));
  list(char_dst, count);

  delete[] int_dst;
  delete[] int_src;
  delete[] char_dst;
  delete[] char_src;
  return 0;
}
