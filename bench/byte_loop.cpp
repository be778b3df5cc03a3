// The byte loop the benchmarks measure as the simplest copy. Its build keeps
// the compiler from turning it into wider moves or a library call.

#include <cstddef>

void* byte_loop(void* dst, const void* src, std::size_t len);

void* byte_loop(void* dst, const void* src, std::size_t len) {
  auto* to = static_cast<unsigned char*>(dst);
  const auto* from = static_cast<const unsigned char*>(src);
  for (std::size_t i = 0; i < len; ++i) {
    to[i] = from[i];
  }
  return dst;
}
