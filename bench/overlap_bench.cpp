// bmove against memmove with the destination above an overlapping source:
// the table of docs/performance.md ("The copy above an overlapping source").
// Each cell is memmove's time / bmove's time (above 1: bmove is faster) for
// one distance and size, the worst of four placements (the destination 0, 1,
// 17 and 63 bytes past a cache line), each placement the median of
// interleaved rounds. The variant bmove runs is timed called by name and
// through a pointer at every size; each other variant of the table that this
// processor runs, forced, through a pointer at 1 and 4 KiB.
//
//   overlap_bench [ROUNDS]        (9 rounds by default)

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bmove.h"
#include "bmove/variant.h"
#include "forced_variant.h"

namespace {

using byte = unsigned char;

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;
constexpr std::uint32_t distances[] = {1,  2,   3,   5,   7,   12,  33,  63,
                                       64, 100, 127, 128, 150, 192, 255, 700};
constexpr std::size_t sizes[] = {256, 1 * KiB, 4 * KiB, 16 * KiB, 1 * MiB, 16 * MiB};
constexpr std::size_t forced_sizes[] = {1 * KiB, 4 * KiB};
constexpr std::size_t line_offsets[] = {0, 1, 17, 63};
// Each burst of calls lasts about this long; a round takes the fastest of
// `bursts` of them for each contender.
constexpr double burst_seconds = 50e-6;
constexpr int bursts = 3;

using copy_function = void*(void*, const void*, std::uint32_t);

// The calls a burst makes, by name or through a pointer the compiler cannot
// see through.
copy_function* volatile bmove_pointer = bmove;
copy_function* volatile memmove_pointer = [](void* dst, const void* src, std::uint32_t len) {
  return std::memmove(dst, src, len);
};

enum class contender { memmove_by_name, bmove_by_name, through_pointer };

double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds per call over `calls` calls.
double burst(contender who, copy_function* pointer, byte* dst, const byte* src, std::uint32_t len,
             long calls) {
  const double start = seconds_now();
  for (long i = 0; i < calls; ++i) {
    if (who == contender::memmove_by_name) {
      std::memmove(dst, src, len);
    } else if (who == contender::bmove_by_name) {
      bmove(dst, src, len);
    } else {
      pointer(dst, src, len);
    }
    asm volatile("" ::: "memory");
  }
  return (seconds_now() - start) / static_cast<double>(calls);
}

struct timed {
  contender who;
  copy_function* pointer;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// memmove's time / the other's for one placement, the median over rounds
// (the order of the two alternating each round).
double ratio(timed memmove_call, timed other, byte* dst, const byte* src, std::uint32_t len,
             int rounds) {
  const timed both[2] = {memmove_call, other};
  const double once = burst(other.who, other.pointer, dst, src, len, 3);
  const long calls = std::max(1L, static_cast<long>(burst_seconds / std::max(once, 1e-9)));
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    double best[2];
    for (int k = 0; k < 2; ++k) {
      const int i = (round + k) % 2;
      burst(both[i].who, both[i].pointer, dst, src, len, 1);
      best[i] = 1e300;
      for (int b = 0; b < bursts; ++b) {
        best[i] = std::min(best[i], burst(both[i].who, both[i].pointer, dst, src, len, calls));
      }
    }
    ratios.push_back(best[0] / best[1]);
  }
  return median(ratios);
}

// A buffer for the longest copy and its distance, on a 2 MiB boundary.
byte* buffer() {
  static byte* const start = [] {
    const std::size_t bytes = 2 * MiB + 16 * MiB + 4 * KiB;
    auto* p = static_cast<byte*>(std::aligned_alloc(2 * MiB, bytes + 2 * MiB));
    std::memset(p, 'x', bytes + 2 * MiB);
    return p;
  }();
  return start;
}

// The worst over the line offsets of the destination.
double cell(timed memmove_call, timed other, std::size_t size, std::uint32_t d, int rounds) {
  double worst = 1e300;
  for (const std::size_t offset : line_offsets) {
    byte* const dst = buffer() + 4 * KiB + offset;
    worst = std::min(
        worst, ratio(memmove_call, other, dst, dst - d, static_cast<std::uint32_t>(size), rounds));
  }
  return worst;
}

std::string size_name(std::size_t size) {
  if (size >= MiB) {
    return std::to_string(size / MiB) + " MiB";
  }
  if (size >= KiB) {
    return std::to_string(size / KiB) + " KiB";
  }
  return std::to_string(size) + " B";
}

template <std::size_t N>
void table(const char* title, timed memmove_call, timed other, const std::size_t (&columns)[N],
           int rounds) {
  std::printf("\n%s\n\n| d |", title);
  for (const std::size_t size : columns) {
    std::printf(" %s |", size_name(size).c_str());
  }
  std::printf("\n| --- |");
  for (std::size_t i = 0; i < N; ++i) {
    std::printf(" --- |");
  }
  std::printf("\n");
  for (const std::uint32_t d : distances) {
    std::printf("| %u |", d);
    for (const std::size_t size : columns) {
      std::printf(" %.2f |", cell(memmove_call, other, size, d, rounds));
      std::fflush(stdout);
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
  if (argc > 2 || rounds < 1) {
    std::fprintf(stderr, "overlap_bench: usage: overlap_bench [ROUNDS]\n");
    return 1;
  }
  const char* const chosen = bmove_variant_name();
  std::printf(
      "memmove time / bmove time, destination d bytes above the source, the worst of\n"
      "the destination 0, 1, 17 and 63 bytes past a line, each the median of %d rounds\n",
      rounds);
  const std::string by_name = std::string("bmove (") + chosen + ") and memmove called by name";
  table(by_name.c_str(), {contender::memmove_by_name, nullptr}, {contender::bmove_by_name, nullptr},
        sizes, rounds);
  bmove_pointer = forced_variant(chosen) != nullptr ? forced_variant(chosen) : bmove;
  const std::string by_pointer = std::string("bmove (") + chosen + ") through a pointer";
  table(by_pointer.c_str(), {contender::through_pointer, memmove_pointer},
        {contender::through_pointer, bmove_pointer}, sizes, rounds);
  for (std::size_t i = 0; variant_name(i) != nullptr; ++i) {
    copy_function* const entry = forced_variant(variant_name(i));
    if (std::strcmp(variant_name(i), chosen) == 0 || entry == nullptr) {
      continue;
    }
    const std::string title = std::string(variant_name(i)) + ", forced, through a pointer";
    table(title.c_str(), {contender::through_pointer, memmove_pointer},
          {contender::through_pointer, entry}, forced_sizes, rounds);
  }
  return 0;
}
