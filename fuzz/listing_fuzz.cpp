// write_listing against a listing laid out with snprintf("%4d"), for the
// input read as 32-bit integers and as characters.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "listing.h"

namespace {

template <typename Element>
std::string listing_of(const Element* elements, std::size_t count) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&data, &size);
  if (out == nullptr || !write_listing(out, elements, count)) {
    __builtin_trap();
  }
  std::fclose(out);
  std::string text(data, size);
  std::free(data);
  return text;
}

std::string separator(std::size_t index) { return (index + 1) % 10 == 0 ? "\n" : " "; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::int32_t> values(size / sizeof(std::int32_t));
  if (!values.empty()) {
    std::memcpy(values.data(), data, values.size() * sizeof(std::int32_t));
  }
  std::string expected;
  for (std::size_t i = 0; i < values.size(); ++i) {
    char field[16];
    std::snprintf(field, sizeof field, "%4d", static_cast<int>(values[i]));
    expected += field + separator(i);
  }
  if (listing_of(values.data(), values.size()) != expected) {
    __builtin_trap();
  }

  const std::vector<char> chars(data, data + size);
  expected.clear();
  for (std::size_t i = 0; i < chars.size(); ++i) {
    expected += std::string("   ") + chars[i] + separator(i);
  }
  if (listing_of(chars.data(), chars.size()) != expected) {
    __builtin_trap();
  }
  return 0;
}
