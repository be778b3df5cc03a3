// read_count against strtoll, which reads the same white space, sign and
// digits and says when the number overflows.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "demo/count.h"

namespace {

std::optional<std::int32_t> reference_count(const char* text) {
  errno = 0;
  const long long value = std::strtoll(text, nullptr, 10);
  if (errno == ERANGE || value < 0 || value > max_count) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The argument vector holds C strings: the text ends at the first NUL.
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (read_count(text.c_str()) != reference_count(text.c_str())) {
    __builtin_trap();
  }
  return 0;
}
