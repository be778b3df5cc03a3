#include "count.h"

#include <cstdint>
#include <optional>

namespace {

// The C locale's white space, which is all atoi skips when no locale is set.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::int32_t> read_count(const char* text) {
  const char* p = text;
  while (is_space(*p)) {
    ++p;
  }
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') {
    ++p;
  }
  // Stops growing once past max_count, so no digit string can overflow it.
  std::int64_t magnitude = 0;
  for (; is_digit(*p); ++p) {
    if (magnitude <= max_count) {
      magnitude = magnitude * 10 + (*p - '0');
    }
  }
  if (magnitude > max_count || (negative && magnitude != 0)) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(magnitude);
}
