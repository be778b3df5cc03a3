// Throughput of bmove beside its moves in their defining order (the
// reference), the C library's memmove and memcpy and a plain byte loop, for
// each destination address mod 4 and source address mod 4.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "bmove.h"
#include "bmove/reference.h"
#include "bmove/variant.h"
#include "forced_variant.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <unistd.h>
#endif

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
// The variant BMOVE_BENCH_VARIANT names, in place of the one bmove chose.
copy_function* forced = nullptr;
void* call_forced(void* dst, const void* src, std::size_t len) {
  return forced(dst, src, static_cast<std::uint32_t>(len));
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

Contender contenders[] = {
    {"bmove", copy_bench<call_bmove>},     {"reference", copy_bench<call_reference>},
    {"memmove", copy_bench<call_memmove>}, {"memcpy", copy_bench<call_memcpy>},
    {"byte_loop", copy_bench<byte_loop>},
};

#if defined(__x86_64__)
// The processor's name and the features that decide bmove's variant: the
// widest instruction set, and whether the string move is fast (ERMS, FSRM)
// with the first-level data cache's size, which sets where it starts.
std::string processor_name() {
  unsigned regs[12] = {};
  for (unsigned i = 0; i < 3; ++i) {
    __get_cpuid(0x80000002 + i, &regs[4 * i], &regs[4 * i + 1], &regs[4 * i + 2], &regs[4 * i + 3]);
  }
  char text[sizeof regs + 1] = {};
  std::memcpy(text, regs, sizeof regs);
  std::string name(text);
  name.erase(0, name.find_first_not_of(' '));
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

std::string policy_features() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx);
  __builtin_cpu_init();
  const std::pair<const char*, bool> features[] = {
      {"AVX-512F", __builtin_cpu_supports("avx512f") != 0},
      {"AVX2", __builtin_cpu_supports("avx2") != 0},
      {"ERMS", (ebx & (1U << 9)) != 0},
      {"FSRM", (edx & (1U << 4)) != 0},
  };
  std::string out;
  for (const auto& [name, present] : features) {
    out += std::string(present ? "" : "no ") + name + ", ";
  }
  return out + "L1d " + std::to_string(sysconf(_SC_LEVEL1_DCACHE_SIZE) / 1024) + " KiB";
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::string variant = bmove_variant_name();
  if (const char* const name = std::getenv("BMOVE_BENCH_VARIANT"); name != nullptr) {
    forced = forced_variant(name);
    if (forced == nullptr) {
      std::fprintf(stderr, "bmove_bench: no variant \"%s\" runs here\n", name);
      return 1;
    }
    contenders[0].bench = copy_bench<call_forced>;
    variant = std::string(name) + " (forced by BMOVE_BENCH_VARIANT)";
  } else if (const std::uint32_t from = bmove_movsb_threshold(); from != 0) {
    variant += ", rep movsb from " + std::to_string(from) + " bytes";
  }
  benchmark::AddCustomContext("bmove_variant", variant);
#if defined(__x86_64__)
  benchmark::AddCustomContext("cpu_model", processor_name());
  benchmark::AddCustomContext("cpu_features", policy_features());
#endif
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
