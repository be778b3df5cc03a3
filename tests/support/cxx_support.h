#ifndef BMOVE_TESTS_CXX_SUPPORT_H
#define BMOVE_TESTS_CXX_SUPPORT_H

// The C helpers for the C++ tests: their memory given back when a test
// leaves the scope (by an assertion's early return too), and a failed
// placement in words.

#include <cstddef>
#include <stdexcept>
#include <string>

#include "guarded_pages.h"
#include "placement.h"

// The harness's buffers.
class PlacementBuffers {
 public:
  PlacementBuffers() = default;
  PlacementBuffers(const PlacementBuffers&) = delete;
  PlacementBuffers& operator=(const PlacementBuffers&) = delete;
  ~PlacementBuffers() { placement_buffers_free(&buffers_); }

  placement_buffers* get() { return &buffers_; }

 private:
  placement_buffers buffers_{};
};

inline std::string describe(placement call, placement_outcome outcome) {
  char text[200];
  placement_describe(call, outcome, text, sizeof text);
  return text;
}

// Room for size bytes between two inaccessible pages.
class GuardedPages {
 public:
  explicit GuardedPages(std::size_t size) {
    if (!guarded_pages_map(&pages_, size)) {
      throw std::runtime_error("cannot map pages between inaccessible ones");
    }
  }
  GuardedPages(const GuardedPages&) = delete;
  GuardedPages& operator=(const GuardedPages&) = delete;
  ~GuardedPages() { guarded_pages_unmap(&pages_); }

  unsigned char* start() const { return pages_.start; }
  unsigned char* end() const { return pages_.end; }

 private:
  guarded_pages pages_{};
};

#endif
