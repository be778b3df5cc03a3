// Throughput of write_listing into /dev/null: the program's own workload
// (the integers 0 to N-1, then N characters 'x') and arbitrary integers.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

#include "demo/listing.h"

namespace {

constexpr std::size_t field_width = 4;

std::size_t text_size(std::int32_t value) {
  // Widened first, so that INT32_MIN has a magnitude.
  std::int64_t magnitude = value;
  std::size_t size = 1;
  if (magnitude < 0) {
    magnitude = -magnitude;
    ++size;
  }
  for (; magnitude >= 10; magnitude /= 10) {
    ++size;
  }
  return size;
}

// The number of bytes the listing of values takes: each field and its separator.
std::size_t listing_size(const std::vector<std::int32_t>& values) {
  std::size_t size = 0;
  for (const std::int32_t value : values) {
    size += std::max(field_width, text_size(value)) + 1;
  }
  return size;
}

std::size_t listing_size(const std::vector<char>& chars) {
  return chars.size() * (field_width + 1);
}

template <typename Element>
void listing_bench(benchmark::State& state, const std::vector<Element>& elements) {
  std::FILE* out = std::fopen("/dev/null", "w");
  if (out == nullptr) {
    state.SkipWithError("cannot open /dev/null");
    return;
  }
  for (auto _ : state) {
    if (!write_listing(out, elements.data(), elements.size())) {
      state.SkipWithError("write_listing failed");
      break;
    }
  }
  std::fclose(out);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * listing_size(elements)));
}

void consecutive_ints(benchmark::State& state) {
  std::vector<std::int32_t> values(static_cast<std::size_t>(state.range(0)));
  std::iota(values.begin(), values.end(), 0);
  listing_bench(state, values);
}

void random_ints(benchmark::State& state) {
  std::vector<std::int32_t> values(static_cast<std::size_t>(state.range(0)));
  std::mt19937 generator(12345);
  std::uniform_int_distribution<std::int32_t> any_int(INT32_MIN, INT32_MAX);
  for (std::int32_t& value : values) {
    value = any_int(generator);
  }
  listing_bench(state, values);
}

void x_chars(benchmark::State& state) {
  const std::vector<char> chars(static_cast<std::size_t>(state.range(0)), 'x');
  listing_bench(state, chars);
}

constexpr std::int64_t program_count = 10'000'000;
// Arbitrary values take far longer a piece: fewer keep the run short.
constexpr std::int64_t random_count = 1'000'000;

BENCHMARK(consecutive_ints)->Arg(program_count)->Unit(benchmark::kMillisecond);
BENCHMARK(random_ints)->Arg(random_count)->Unit(benchmark::kMillisecond);
BENCHMARK(x_chars)->Arg(program_count)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
