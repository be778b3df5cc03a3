// Throughput of bmove beside its moves in their defining order (the
// reference), the C library's memmove and memcpy and a plain byte loop, for
// each destination address mod 4 and source address mod 4.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bmove.h"
#include "bmove/reference.h"

// The yardstick for the simplest copy, one byte after the other
// (byte_loop.cpp, built so that it stays a byte loop).
void* byte_loop(void* dst, const void* src, std::size_t len);

namespace {

constexpr std::size_t page_size = 4096;
constexpr std::size_t slack = 64;

// The size is the first argument, the destination and source addresses mod 4
// the second and third.
template <void* (*Copy)(void*, const void*, std::size_t)>
void copy_bench(benchmark::State& state) {
  const auto len = static_cast<std::size_t>(state.range(0));
  const auto dst_offset = static_cast<std::size_t>(state.range(1));
  const auto src_offset = static_cast<std::size_t>(state.range(2));
  // Both ranges in one page-aligned allocation, the destination half a page
  // off the source, so that no run is slowed by the two ranges sharing their
  // low address bits (4K aliasing) and every contender sees the same layout.
  const std::size_t span = (len + slack + page_size - 1) / page_size * page_size;
  auto* buffer = static_cast<unsigned char*>(std::aligned_alloc(page_size, 2 * span + page_size));
  std::memset(buffer, 'x', 2 * span + page_size);
  const unsigned char* src = buffer + src_offset;
  unsigned char* dst = buffer + span + page_size / 2 + dst_offset;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Copy(dst, src, len));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * len));
  std::free(buffer);
}

void* call_bmove(void* dst, const void* src, std::size_t len) {
  return bmove(dst, src, static_cast<std::uint32_t>(len));
}
void* call_reference(void* dst, const void* src, std::size_t len) {
  return bmove_reference(dst, src, static_cast<std::uint32_t>(len));
}
void* call_memmove(void* dst, const void* src, std::size_t len) {
  return std::memmove(dst, src, len);
}
void* call_memcpy(void* dst, const void* src, std::size_t len) {
  return std::memcpy(dst, src, len);
}

constexpr std::int64_t sizes[] = {0,        16,        100,     255,      256,
                                  257,      1000,      4 << 10, 16 << 10, 32 << 10,
                                  64 << 10, 256 << 10, 1 << 20, 16 << 20, 64 << 20};

struct Contender {
  const char* name;
  void (*bench)(benchmark::State&);
};

const Contender contenders[] = {
    {"bmove", copy_bench<call_bmove>},     {"reference", copy_bench<call_reference>},
    {"memmove", copy_bench<call_memmove>}, {"memcpy", copy_bench<call_memcpy>},
    {"byte_loop", copy_bench<byte_loop>},
};

}  // namespace

int main(int argc, char** argv) {
  // Contenders for one case run one after the other, so that their ratios
  // compare like with like on a noisy machine.
  for (const std::int64_t size : sizes) {
    for (std::int64_t dst = 0; dst < 4; ++dst) {
      for (std::int64_t src = 0; src < 4; ++src) {
        for (const Contender& contender : contenders) {
          benchmark::RegisterBenchmark(contender.name, contender.bench)
              ->ArgNames({"size", "dst", "src"})
              ->Args({size, dst, src});
        }
      }
    }
  }
  // How memmove was told to run, for the report to know which targets apply.
  const char* const tunables = std::getenv("GLIBC_TUNABLES");
  benchmark::AddCustomContext("glibc_tunables", tunables != nullptr ? tunables : "");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
