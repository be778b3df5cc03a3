// bmove-demo: copies N integers and then N characters with bmove and lists
// each copy, ten elements to a line.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "arrays.h"
#include "bmove.h"
#include "count.h"
#include "listing.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr char fill_char = 'x';

int report_bad_count() {
  std::fprintf(stderr, "bmove-demo: count out of range: must be from 0 to %d\n",
               static_cast<int>(max_count));
  return EXIT_FAILURE;
}

int report_no_memory(const char* arrays, std::size_t count) {
  std::fprintf(stderr, "bmove-demo: cannot allocate the %s arrays of %zu elements: %s\n", arrays,
               count, std::strerror(ENOMEM));
  return EXIT_FAILURE;
}

int report_write_error(int error) {
  if (error == 0) {
    error = EIO;  // a stream error that left no reason behind
  }
  std::fprintf(stderr, "bmove-demo: cannot write standard output: %s\n", std::strerror(error));
  return EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  // The same bytes as everywhere else: no carriage return before each line
  // break.
  static_cast<void>(_setmode(_fileno(stdout), _O_BINARY));
  static_cast<void>(_setmode(_fileno(stderr), _O_BINARY));
#endif
  if (argc != 2) {
    std::fputs("needs arguments\n", stderr);
    std::fflush(stderr);
    return EXIT_FAILURE;
  }
  const auto count_read = read_count(argv[1]);
  if (!count_read) {
    return report_bad_count();
  }
  // Each listing's last chunk waits whole in the stream, to go out with what
  // follows it: the integer listing's with the line break.
  static char output_buffer[listing_buffer_size];
  std::setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
  const std::int32_t count = *count_read;
  const auto n = static_cast<std::size_t>(count);

  auto int_dst = allocate_array<std::int32_t>(n);
  auto int_src = int_dst ? allocate_array<std::int32_t>(n) : no_array<std::int32_t>();
  if (!int_src) {
    return report_no_memory("integer", n);
  }
  for (std::int32_t i = 0; i < count; ++i) {
    int_src[static_cast<std::size_t>(i)] = i;
  }
  // count <= max_count, so the byte count fits 32 bits.
  bmove(int_dst.get(), int_src.get(), static_cast<std::uint32_t>(n * sizeof(std::int32_t)));
  if (!write_listing(stdout, int_dst.get(), n) || std::fputc('\n', stdout) == EOF ||
      std::fflush(stdout) != 0) {
    return report_write_error(errno);
  }

  auto char_dst = allocate_array<char>(n);
  auto char_src = char_dst ? allocate_array<char>(n) : no_array<char>();
  if (!char_src) {
    return report_no_memory("character", n);
  }
  std::memset(char_src.get(), fill_char, n);
  bmove(char_dst.get(), char_src.get(), static_cast<std::uint32_t>(n));
  if (!write_listing(stdout, char_dst.get(), n)) {
    return report_write_error(errno);
  }

  int_dst.reset();
  int_src.reset();
  char_dst.reset();
  char_src.reset();
  if (std::fclose(stdout) != 0) {
    return report_write_error(errno);
  }
  return EXIT_SUCCESS;
}
