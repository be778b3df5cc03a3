// Throughput of bmove beside its moves in their defining order (the
// reference), the C library's memmove and memcpy and a plain byte loop, with
// the ranges apart, for each destination address mod 4 and source address
// mod 4; then bmove beside memmove over a table of other placements (short
// copies at and off the start of a cache line, ranges at the same offset in
// their pages, overlapping ranges) and over calls of random lengths at random
// offsets. One benchmark body times every placement.
//
// Each contender is called by name (memmove through the PLT, bmove from the
// static archive) or, with --calls=pointer, through a pointer the compiler
// cannot see through (for bmove the entry of the variant it runs).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// A page-aligned block of memory, freed with its owner.
class Buffer {
 public:
  explicit Buffer(std::size_t size)
      : size_((size + page_size - 1) / page_size * page_size),
        data_(static_cast<unsigned char*>(std::aligned_alloc(page_size, size_))) {
    std::memset(data_, 'x', size_);
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() { std::free(data_); }
  unsigned char* data() const { return data_; }

 private:
  std::size_t size_;
  unsigned char* data_;
};

// Whole pages enough for len bytes and the slack around them.
std::size_t pages_for(std::size_t len) {
  return (len + slack + page_size - 1) / page_size * page_size;
}

using memmove_function = void*(void*, const void*, std::size_t);
using bmove_function = void*(void*, const void*, std::uint32_t);

// The two ways a contender is called. By name: a direct call, which the
// linker sends through memmove's PLT entry and to the ifunc bmove is bound to.
template <memmove_function* Copy>
struct by_name {
  static auto callee() { return Copy; }
};

// Through a pointer set at start-up, which the compiler cannot see through:
// the call is indirect whatever the contender.
template <typename Length, void* (**Pointer)(void*, const void*, Length)>
struct through_pointer {
  static auto callee() {
    auto* function = *Pointer;
    benchmark::DoNotOptimize(function);
    return [function](void* dst, const void* src, std::size_t len) {
      return function(dst, src, static_cast<Length>(len));
    };
  }
};

// Times the calls copy(dst, src, len) for each of lengths, over and over.
template <typename Call>
void time_calls(benchmark::State& state, unsigned char* dst, const unsigned char* src,
                const std::vector<std::uint32_t>& lengths) {
  const auto copy = Call::callee();
  std::size_t total = 0;
  for (const std::uint32_t len : lengths) {
    total += len;
  }
  if (lengths.size() == 1) {
    const std::size_t len = lengths[0];
    for (auto _ : state) {
      benchmark::DoNotOptimize(copy(dst, src, len));
      benchmark::ClobberMemory();
    }
  } else {
    for (auto _ : state) {
      for (const std::uint32_t len : lengths) {
        benchmark::DoNotOptimize(copy(dst, src, len));
      }
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lengths.size()));
}

// Where the two ranges of a call lie in one page-aligned allocation: their
// offsets in it and its size.
struct Layout {
  std::size_t dst, src, bytes;
};

// One way of placing the ranges. Every case has three arguments, the size
// first; the report takes the worst and the median over the arguments
// named "dst" and "src" (addresses mod 4) and gives a row to each value of
// the others.
struct Placement {
  const char* name;
  std::array<const char*, 3> arg_names;
  Layout (*layout)(std::size_t size, std::int64_t second, std::int64_t third);
  std::vector<std::array<std::int64_t, 3>> cases;
  bool every_contender;  // or bmove and memmove alone
  bool random_lengths;   // calls of lengths 1 to the size, or the size alone
};

// The destination half a page off the source, each at the given offset from
// a page (dst and src: their addresses mod 4), so that no run is slowed by the two ranges sharing
// their low address bits (4K aliasing) and every contender sees the same layout.
Layout apart(std::size_t len, std::int64_t dst, std::int64_t src) {
  const std::size_t span = pages_for(len);
  return {span + page_size / 2 + static_cast<std::size_t>(dst), static_cast<std::size_t>(src),
          2 * span + page_size};
}

// Ranges apart whose addresses agree in their low 12 bits but for
// page_offset, as two large separately allocated buffers usually do.
Layout same_page_offset(std::size_t len, std::int64_t page_offset, std::int64_t src) {
  const std::size_t span = pages_for(len);
  const auto src_at = static_cast<std::size_t>(src);
  return {span + static_cast<std::size_t>(page_offset) + src_at, src_at, 2 * span + page_size};
}

// Overlapping ranges, the destination distance bytes above the source
// (negative: below it).
Layout overlap(std::size_t len, std::int64_t distance, std::int64_t src) {
  const auto gap = static_cast<std::size_t>(distance < 0 ? -distance : distance);
  const auto low = static_cast<std::size_t>(src);
  return {distance < 0 ? low : low + gap, distance < 0 ? low + gap : low,
          pages_for(len + gap) + page_size};
}

constexpr std::size_t random_calls = 4096;

// The lengths a placement's case calls with: its size alone, or, for the
// placements of random lengths, random_calls lengths from 1 to its size, the
// same sequence for every contender.
std::vector<std::uint32_t> lengths_of(const Placement& placement, std::size_t size) {
  if (!placement.random_lengths) {
    return {static_cast<std::uint32_t>(size)};
  }
  std::vector<std::uint32_t> lengths(random_calls);
  std::mt19937 random(static_cast<std::uint32_t>(size));
  std::uniform_int_distribution<std::uint32_t> length(1, static_cast<std::uint32_t>(size));
  for (std::uint32_t& len : lengths) {
    len = length(random);
  }
  return lengths;
}

template <typename Call>
void placed_bench(benchmark::State& state, const Placement* placement) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const Layout at = placement->layout(size, state.range(1), state.range(2));
  Buffer buffer(at.bytes);
  time_calls<Call>(state, buffer.data() + at.dst, buffer.data() + at.src,
                   lengths_of(*placement, size));
}

// Calls of random lengths from shortest to longest, each at random offsets
// from a cache line (0 to 63 for either range), the same sequence for every
// contender. The third argument places the ranges: half a page apart (0) or
// at the same offset in their pages (1).
constexpr std::size_t line_bytes = 64;

template <typename Call>
void random_length_bench(benchmark::State& state) {
  const auto shortest = static_cast<std::size_t>(state.range(0));
  const auto longest = static_cast<std::size_t>(state.range(1));
  const bool same_page_offset = state.range(2) != 0;
  struct call {
    std::uint32_t len, dst_offset, src_offset;
  };
  std::vector<call> calls(random_calls);
  std::mt19937 random(shortest * 7919 + longest);
  std::uniform_int_distribution<std::size_t> length(shortest, longest);
  std::uniform_int_distribution<std::uint32_t> offset(0, line_bytes - 1);
  std::size_t total = 0;
  for (call& c : calls) {
    c = {static_cast<std::uint32_t>(length(random)), offset(random), offset(random)};
    total += c.len;
  }
  const std::size_t span = pages_for(longest + line_bytes);
  Buffer buffer(2 * span + page_size);
  unsigned char* const src = buffer.data();
  unsigned char* const dst = buffer.data() + span + (same_page_offset ? 0 : page_size / 2);
  const auto copy = Call::callee();
  for (auto _ : state) {
    for (const call& c : calls) {
      benchmark::DoNotOptimize(copy(dst + c.dst_offset, src + c.src_offset, c.len));
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * random_calls));
}

// The variant BMOVE_BENCH_VARIANT names, or the one bmove runs.
bmove_function* forced = nullptr;
void* call_forced(void* dst, const void* src, std::size_t len) {
  return forced(dst, src, static_cast<std::uint32_t>(len));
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

// What the contenders called through a pointer call.
bmove_function* bmove_pointer = nullptr;
bmove_function* reference_pointer = bmove_reference;
memmove_function* memmove_pointer = std::memmove;
memmove_function* memcpy_pointer = std::memcpy;
memmove_function* byte_loop_pointer = byte_loop;

using bench_function = void(benchmark::State&);
using placed_function = void(benchmark::State&, const Placement*);

struct Contender {
  const char* name;
  placed_function* placed;
  bench_function* random_length;
};

template <typename Call>
constexpr Contender contender(const char* name) {
  return {name, placed_bench<Call>, random_length_bench<Call>};
}

// Called by name, bmove first and memmove third (bmove_contender and
// memmove_contender), and through pointers, in the same order.
Contender contenders[] = {
    contender<by_name<call_bmove>>("bmove"),     contender<by_name<call_reference>>("reference"),
    contender<by_name<call_memmove>>("memmove"), contender<by_name<call_memcpy>>("memcpy"),
    contender<by_name<byte_loop>>("byte_loop"),
};
const Contender pointer_contenders[] = {
    contender<through_pointer<std::uint32_t, &bmove_pointer>>("bmove"),
    contender<through_pointer<std::uint32_t, &reference_pointer>>("reference"),
    contender<through_pointer<std::size_t, &memmove_pointer>>("memmove"),
    contender<through_pointer<std::size_t, &memcpy_pointer>>("memcpy"),
    contender<through_pointer<std::size_t, &byte_loop_pointer>>("byte_loop"),
};
const Contender& bmove_contender = contenders[0];
const Contender& memmove_contender = contenders[2];

constexpr std::int64_t KiB = 1 << 10;
constexpr std::int64_t MiB = 1 << 20;

constexpr std::int64_t sizes[] = {0,         16,      64,       100,      255,      256,
                                  257,       1000,    4 * KiB,  16 * KiB, 32 * KiB, 64 * KiB,
                                  256 * KiB, 1 * MiB, 16 * MiB, 64 * MiB};
// Ranges apart at the same offset in their pages, or 64 bytes on.
constexpr std::int64_t same_page_sizes[] = {32 * KiB, 64 * KiB, 256 * KiB, 1 * MiB};
constexpr std::int64_t page_offsets[] = {0, 64};
// Short copies with each range at the start of a cache line or past it.
constexpr std::int64_t in_line_sizes[] = {64, 100};
constexpr std::int64_t line_offsets[][2] = {{0, 0}, {1, 0}, {0, 1}, {33, 17}};
// Short copies, the ends of each class of length that bmove's or memmove's
// short ladder tells apart and a length inside it, up to the loop, each at a
// few offsets of the two ranges from a cache line.
constexpr std::int64_t short_sizes[] = {1,   2,   3,   4,   7,   8,   15,  16,  17,
                                        31,  32,  33,  48,  63,  64,  65,  100, 128,
                                        129, 200, 256, 257, 400, 512, 513, 1000};
constexpr std::int64_t short_offsets[][2] = {{0, 0}, {3, 1}, {17, 34}, {61, 7}};
// Overlapping ranges at these distances (negative: the destination below the
// source), at each size; and at every size from 1000 bytes on at a few
// distances, for the plot.
struct Overlaps {
  std::int64_t size;
  std::vector<std::int64_t> distances;
};
const Overlaps overlaps[] = {
    {256, {4, 5, 16, 50, 64, 100, 200, 255, -64}},
    {4 * KiB,
     {1, 2, 3, 4, 64, 100, 128, 150, 255, 256, 300, 700, 1000, -1, -4, -64, -255, -256, -4096}},
    {1 * MiB, {1, 2, 3, 4, 64, 255, 256, 4096, -1, -4, -64, -255, -256, -4096}},
    {16 * MiB, {1, 2, 3, 64, 256, -64}},
};
constexpr std::int64_t plotted_overlap_distances[] = {1, 64, 256, -64};
// Random lengths between these, at random offsets.
constexpr std::int64_t random_length_bands[][2] = {{1, 256}, {257, 512}};
// Random lengths from 1 to these, at each pairing of addresses mod 4.
constexpr std::int64_t random_length_limits[] = {16, 64, 256};

// Every placement and its cases, in the order they run.
std::vector<Placement> placements() {
  Placement copy{"apart", {"size", "dst", "src"}, apart, {}, true, false};
  Placement random_lengths{"random_lengths", {"longest", "dst", "src"}, apart, {}, false, true};
  for (std::int64_t dst = 0; dst < 4; ++dst) {
    for (std::int64_t src = 0; src < 4; ++src) {
      for (const std::int64_t size : sizes) {
        copy.cases.push_back({size, dst, src});
      }
      for (const std::int64_t longest : random_length_limits) {
        random_lengths.cases.push_back({longest, dst, src});
      }
    }
  }
  Placement in_lines{"in_lines", {"size", "dst_line", "src_line"}, apart, {}, false, false};
  for (const std::int64_t size : in_line_sizes) {
    for (const auto& offsets : line_offsets) {
      in_lines.cases.push_back({size, offsets[0], offsets[1]});
    }
  }
  Placement short_copies{"short", {"size", "dst", "src"}, apart, {}, false, false};
  for (const std::int64_t size : short_sizes) {
    for (const auto& offsets : short_offsets) {
      short_copies.cases.push_back({size, offsets[0], offsets[1]});
    }
  }
  Placement same_page{"same_page", {"size", "page_offset", "src"}, same_page_offset, {}, false,
                      false};
  for (const std::int64_t size : same_page_sizes) {
    for (const std::int64_t page_offset : page_offsets) {
      for (std::int64_t src = 0; src < 4; ++src) {
        same_page.cases.push_back({size, page_offset, src});
      }
    }
  }
  Placement overlapping{"overlap", {"size", "distance", "src"}, overlap, {}, false, false};
  const auto add_overlap = [&overlapping](std::int64_t size, std::int64_t distance) {
    for (std::int64_t src = 0; src < 4; ++src) {
      overlapping.cases.push_back({size, distance, src});
    }
  };
  for (const Overlaps& o : overlaps) {
    for (const std::int64_t distance : o.distances) {
      add_overlap(o.size, distance);
    }
  }
  for (const std::int64_t size : sizes) {
    const bool listed = std::any_of(std::begin(overlaps), std::end(overlaps),
                                    [size](const Overlaps& o) { return o.size == size; });
    if (size >= 1000 && !listed) {
      for (const std::int64_t distance : plotted_overlap_distances) {
        add_overlap(size, distance);
      }
    }
  }
  return {copy, random_lengths, in_lines, short_copies, same_page, overlapping};
}

void register_benchmarks() {
  static const std::vector<Placement> all = placements();
  // Contenders for one case run one after the other, so that their ratios
  // compare like with like on a noisy machine.
  for (const Placement& placement : all) {
    for (const auto& args : placement.cases) {
      for (const Contender& c : contenders) {
        if (!placement.every_contender && &c != &bmove_contender && &c != &memmove_contender) {
          continue;
        }
        const std::string name = std::string(c.name) + "/" + placement.name;
        benchmark::RegisterBenchmark(name.c_str(), c.placed, &placement)
            ->ArgNames({placement.arg_names[0], placement.arg_names[1], placement.arg_names[2]})
            ->Args({args[0], args[1], args[2]});
      }
    }
  }
  for (const auto& band : random_length_bands) {
    for (const std::int64_t same_page : {0, 1}) {
      for (const Contender* c : {&bmove_contender, &memmove_contender}) {
        benchmark::RegisterBenchmark((std::string(c->name) + "/random").c_str(), c->random_length)
            ->ArgNames({"shortest", "longest", "same_page"})
            ->Args({band[0], band[1], same_page});
      }
    }
  }
}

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
      {"AVX-512 VBMI", __builtin_cpu_supports("avx512vbmi") != 0},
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

// Takes the harness's own --calls=name|pointer out of the arguments; says
// whether the contenders are called through pointers, or exits on a bad value.
bool calls_through_pointers(int& argc, char** argv) {
  constexpr std::string_view flag = "--calls=";
  bool through_pointers = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.substr(0, flag.size()) != flag) {
      argv[kept++] = argv[i];
      continue;
    }
    const std::string_view way = arg.substr(flag.size());
    if (way != "name" && way != "pointer") {
      std::fprintf(stderr, "bmove_bench: --calls takes name or pointer, not \"%s\"\n",
                   std::string(way).c_str());
      std::exit(1);
    }
    through_pointers = way == "pointer";
  }
  argc = kept;
  return through_pointers;
}

}  // namespace

int main(int argc, char** argv) {
  const bool through_pointers = calls_through_pointers(argc, argv);
  std::string variant = bmove_variant_name();
  if (const char* const name = std::getenv("BMOVE_BENCH_VARIANT"); name != nullptr) {
    forced = forced_variant(name);
    if (forced == nullptr) {
      std::fprintf(stderr, "bmove_bench: no variant \"%s\" runs here\n", name);
      return 1;
    }
    contenders[0] = contender<by_name<call_forced>>("bmove");
    variant = std::string(name) + " (forced by BMOVE_BENCH_VARIANT)";
    bmove_pointer = forced;
  } else {
    // The entry function of the variant bmove is bound to; bmove itself where
    // there is one variant.
    bmove_pointer = forced_variant(bmove_variant_name());
    if (bmove_pointer == nullptr) {
      bmove_pointer = bmove;
    }
    if (const std::uint32_t from = bmove_movsb_threshold(); from != 0) {
      variant += ", rep movsb from " + std::to_string(from) + " bytes";
    }
  }
  if (through_pointers) {
    std::copy(std::begin(pointer_contenders), std::end(pointer_contenders), contenders);
  }
  benchmark::AddCustomContext("bmove_variant", variant);
  benchmark::AddCustomContext("calls", through_pointers ? "through a pointer each"
                                                        : "by name (memmove through the PLT, "
                                                          "bmove from the static archive)");
#if defined(__x86_64__)
  benchmark::AddCustomContext("cpu_model", processor_name());
  benchmark::AddCustomContext("cpu_features", policy_features());
#endif
  register_benchmarks();
  // How memmove was told to run, for the report to know which targets apply.
  const char* const tunables = std::getenv("GLIBC_TUNABLES");
  benchmark::AddCustomContext("glibc_tunables", tunables != nullptr ? tunables : "");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  // Google Benchmark says so when the filter matches nothing, and exits 0.
  const std::size_t run = benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return run == 0 ? 1 : 0;
}
