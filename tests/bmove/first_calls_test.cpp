// Threads that make the process's first calls to bmove at the same moment,
// while it chooses its variant: each copy must come out whole, and under
// ThreadSanitizer no data race may be reported.

#include <gtest/gtest.h>

#include <barrier>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bmove.h"
#include "bmove/variant.h"

namespace {

constexpr std::size_t thread_count = 8;
// Both a short copy and one long enough for the string-move band of any
// first-level data cache.
constexpr std::uint32_t lengths[] = {100, 300 << 10};

TEST(FirstCalls, FromManyThreadsAtOnceEachCopyWhole) {
  std::barrier start(thread_count);
  std::vector<std::vector<unsigned char>> sources(thread_count);
  std::vector<std::vector<unsigned char>> targets(thread_count);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < thread_count; ++t) {
    sources[t].resize(lengths[1]);
    targets[t].resize(lengths[1]);
    for (std::size_t i = 0; i < sources[t].size(); ++i) {
      sources[t][i] = static_cast<unsigned char>(i * 13 + t);
    }
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      const std::uint32_t len = lengths[t % 2];
      bmove(targets[t].data(), sources[t].data(), len);
      targets[t].resize(len);
      sources[t].resize(len);
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (std::size_t t = 0; t < thread_count; ++t) {
    EXPECT_EQ(targets[t], sources[t]) << "thread " << t;
  }
  std::printf("bmove runs its %s variant here\n", bmove_variant_name());
}

}  // namespace
