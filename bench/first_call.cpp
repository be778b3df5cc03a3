// The time of the first call to bmove, or to memmove, in a fresh process:
// the TSC ticks of one 64-byte copy, the function bound lazily as the
// loader binds it by default, the buffers already written. Each process
// times one call (bench/first_call.py runs it many times, alternating):
//
//   first_call bmove|memmove
//
// It prints the ticks.

#include <x86intrin.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bmove.h"

namespace {

unsigned char source[4096];
unsigned char target[4096];
// Read at run time, so that the compiler makes the calls: a memmove of a
// constant length it would expand in place.
volatile std::uint32_t length = 64;

// The ticks of one call, by name (through the PLT, bound lazily: the address
// of either taken here would have the loader bind it at start).
template <typename Call>
std::uint64_t ticks_of(Call call) {
  const std::uint32_t len = length;
  _mm_lfence();
  const std::uint64_t start = __rdtsc();
  _mm_lfence();
  call(len);
  _mm_lfence();
  const std::uint64_t end = __rdtsc();
  _mm_lfence();
  return end - start;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || (std::strcmp(argv[1], "bmove") != 0 && std::strcmp(argv[1], "memmove") != 0)) {
    std::fputs("usage: first_call bmove|memmove\n", stderr);
    return 1;
  }
  for (std::size_t i = 0; i < sizeof source; ++i) {
    source[i] = static_cast<unsigned char>(i);
    target[i] = 0;
  }
  const bool bmove_first = std::strcmp(argv[1], "bmove") == 0;
  const std::uint64_t ticks =
      bmove_first ? ticks_of([](std::uint32_t len) { bmove(target, source, len); })
                  : ticks_of([](std::uint32_t len) { std::memmove(target, source, len); });
  std::printf("%llu\n", static_cast<unsigned long long>(ticks));
  return 0;
}
