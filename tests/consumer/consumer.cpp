/*
 * Fills a buffer with a byte pattern, copies it with bmove, and checks both the returned pointer
 * and every byte.
 */
#include <bmove.h>

#include <cstdio>
#include <cstring>

int main() {
  char src[1000];
  char dst[1000];
  for (std::size_t i = 0; i < sizeof src; ++i) {
    src[i] = static_cast<char>(i % 127);
  }
  if (bmove(dst, src, sizeof src) != dst || std::memcmp(dst, src, sizeof src) != 0) {
    std::puts("copy differs");
    return 1;
  }
  std::puts("copied");
  return 0;
}
