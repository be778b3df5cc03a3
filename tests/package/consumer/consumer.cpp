// A C++11 program that uses bmove.
#include <bmove.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Fails when the bmove package imposes a later standard on its users.
static_assert(__cplusplus == 201103L, "built as C++11");

int main() {
  std::array<unsigned char, 1000> src{};
  std::array<unsigned char, 1000> dst{};
  for (std::size_t i = 0; i < src.size(); ++i) {
    src[i] = static_cast<unsigned char>(i % 251 + 1);
  }
  if (bmove(dst.data(), src.data(), static_cast<std::uint32_t>(src.size())) != dst.data() ||
      dst != src) {
    std::puts("copy differs");
    return 1;
  }
  std::puts("copied");
  return 0;
}
