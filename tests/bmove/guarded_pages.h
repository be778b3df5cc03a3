#ifndef BMOVE_TESTS_GUARDED_PAGES_H
#define BMOVE_TESTS_GUARDED_PAGES_H

// A run of pages with an inaccessible page on each side: touching a byte
// just outside [start, end) kills the test. Windows maps and guards pages
// with VirtualAlloc and VirtualProtect, other systems with mmap and mprotect.

#include <cstddef>
#include <stdexcept>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#include <windows.h>
// Empty macros left from 16-bit Windows; tests name variables so.
#undef near
#undef far
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace test_buffers {

class GuardedPages {
 public:
  explicit GuardedPages(std::size_t size) {
    page_ = page_size();
    inner_ = (size + page_ - 1) / page_ * page_;
    mapped_ = inner_ + 2 * page_;
    base_ = static_cast<unsigned char*>(map(mapped_));
    if (!forbid(base_, page_) || !forbid(base_ + page_ + inner_, page_)) {
      unmap(base_, mapped_);
      throw std::runtime_error("cannot make the guard pages inaccessible");
    }
  }
  GuardedPages(const GuardedPages&) = delete;
  GuardedPages& operator=(const GuardedPages&) = delete;
  ~GuardedPages() { unmap(base_, mapped_); }

  unsigned char* start() const { return base_ + page_; }
  unsigned char* end() const { return base_ + page_ + inner_; }

 private:
#if defined(_WIN32)
  static std::size_t page_size() {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    return system.dwPageSize;
  }
  static void* map(std::size_t size) {
    void* const base = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (base == nullptr) {
      throw std::runtime_error("VirtualAlloc failed");
    }
    return base;
  }
  static bool forbid(void* page, std::size_t size) {
    DWORD before = 0;
    return VirtualProtect(page, size, PAGE_NOACCESS, &before) != 0;
  }
  static void unmap(void* base, std::size_t) { VirtualFree(base, 0, MEM_RELEASE); }
#else
  static std::size_t page_size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }
  static void* map(std::size_t size) {
    void* const base =
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
      throw std::runtime_error("mmap failed");
    }
#if defined(MADV_HUGEPAGE)
    // Large runs fault in far faster as huge pages; where the kernel says no,
    // small pages do as well.
    madvise(base, size, MADV_HUGEPAGE);
#endif
    return base;
  }
  static bool forbid(void* page, std::size_t size) { return mprotect(page, size, PROT_NONE) == 0; }
  static void unmap(void* base, std::size_t size) { munmap(base, size); }
#endif

  std::size_t page_ = 0;
  std::size_t inner_ = 0;
  std::size_t mapped_ = 0;
  unsigned char* base_ = nullptr;
};

}  // namespace test_buffers

#endif
