// write_listing against a listing laid out with snprintf("%4d"), for the
// input read as 32-bit integers, as runs of consecutive integers and as
// characters.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "demo/listing.h"
#include "printf_listing.h"
#include "temporary_stream.h"

namespace {

// The listing as write_listing writes it to a file stream: a temporary file,
// which every system has.
template <typename Element>
std::string listing_of(const Element* elements, std::size_t count) {
  std::FILE* out = test_streams::temporary_stream();
  if (out == nullptr || !write_listing(out, elements, count) || std::fflush(out) != 0) {
    __builtin_trap();
  }
  std::rewind(out);
  std::string text;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, out)) > 0;) {
    text.append(buffer, got);
  }
  if (std::ferror(out) != 0) {
    __builtin_trap();
  }
  std::fclose(out);
  return text;
}

template <typename Element>
void check(const std::vector<Element>& elements) {
  if (listing_of(elements.data(), elements.size()) != oracles::printf_listing(elements)) {
    __builtin_trap();
  }
}

// Runs of consecutive values, as in a listing of 0 to N-1, where random
// input would hardly ever have one: each record of the input gives a first
// value, a length and whether the run starts at a multiple of 100 and at the
// start of a line. Runs may wrap past the largest value.
std::vector<std::int32_t> runs_of(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t record_size = 7;
  constexpr std::size_t max_run = 400;
  std::vector<std::int32_t> values;
  for (; size >= record_size; data += record_size, size -= record_size) {
    std::int32_t start = 0;
    std::uint16_t length = 0;
    std::memcpy(&start, data, sizeof start);
    std::memcpy(&length, data + 4, sizeof length);
    const std::uint8_t shape = data[6];
    if ((shape & 1) != 0) {
      start -= start % 100;
    }
    while ((shape & 2) != 0 && values.size() % 10 != 0) {
      values.push_back(-1);
    }
    for (std::size_t step = 0; step < length % max_run; ++step) {
      values.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(start) + step));
    }
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::int32_t> values(size / sizeof(std::int32_t));
  if (!values.empty()) {
    std::memcpy(values.data(), data, values.size() * sizeof(std::int32_t));
  }
  check(values);
  check(runs_of(data, size));
  check(std::vector<char>(data, data + size));
  return 0;
}
