#ifndef BMOVE_TESTS_GUARDED_PAGES_H
#define BMOVE_TESTS_GUARDED_PAGES_H

/* A run of pages with an inaccessible page on each side: touching a byte
   just outside [start, end) kills the program. C99 that compiles as C++
   too, header only. Windows maps and guards pages with VirtualAlloc and
   VirtualProtect, other systems with mmap and mprotect; a C program built
   for strict C99 defines _DEFAULT_SOURCE before its first include, for
   MAP_ANONYMOUS.

     struct guarded_pages pages;
     if (!guarded_pages_map(&pages, len)) { ... }
     ... pages.start, pages.end - len ...
     guarded_pages_unmap(&pages); */

#include <stddef.h>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX /* std::min and std::max, not the macros */
#endif
#include <windows.h>
/* Empty macros left from 16-bit Windows; tests name variables so. */
#undef near
#undef far
#else
#include <sys/mman.h>
#include <unistd.h>
#if !defined(MAP_ANONYMOUS)
#error "MAP_ANONYMOUS is undeclared: define _DEFAULT_SOURCE before the first include"
#endif
#endif

struct guarded_pages {
  unsigned char *start, *end; /* the accessible pages */
  unsigned char* base;        /* the first guard page */
  size_t page, mapped;
};

#if defined(_WIN32)
static inline size_t guarded_page_size(void) {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  return system.dwPageSize;
}
static inline unsigned char* guarded_map(size_t size) {
  return (unsigned char*)VirtualAlloc(NULL, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}
static inline int guarded_forbid(unsigned char* page, size_t size) {
  DWORD before = 0;
  return VirtualProtect(page, size, PAGE_NOACCESS, &before) != 0;
}
static inline void guarded_unmap(unsigned char* base, size_t size) {
  (void)size;
  VirtualFree(base, 0, MEM_RELEASE);
}
#else
static inline size_t guarded_page_size(void) { return (size_t)sysconf(_SC_PAGESIZE); }
static inline unsigned char* guarded_map(size_t size) {
  void* const base = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) {
    return NULL;
  }
#if defined(MADV_HUGEPAGE)
  /* Large runs fault in far faster as huge pages; where the kernel says no,
     small pages do as well. */
  madvise(base, size, MADV_HUGEPAGE);
#endif
  return (unsigned char*)base;
}
static inline int guarded_forbid(unsigned char* page, size_t size) {
  return mprotect(page, size, PROT_NONE) == 0;
}
static inline void guarded_unmap(unsigned char* base, size_t size) { munmap(base, size); }
#endif

/* Room for size bytes between two guard pages: 1 when mapped, else 0 with
   nothing left mapped. */
static inline int guarded_pages_map(struct guarded_pages* pages, size_t size) {
  const size_t page = guarded_page_size();
  const size_t inner = (size + page - 1) / page * page;
  pages->page = page;
  pages->mapped = inner + 2 * page;
  pages->base = guarded_map(pages->mapped);
  if (pages->base == NULL) {
    return 0;
  }
  pages->start = pages->base + page;
  pages->end = pages->start + inner;
  if (!guarded_forbid(pages->base, page) || !guarded_forbid(pages->end, page)) {
    guarded_unmap(pages->base, pages->mapped);
    pages->base = NULL;
    return 0;
  }
  return 1;
}

static inline void guarded_pages_unmap(struct guarded_pages* pages) {
  if (pages->base != NULL) {
    guarded_unmap(pages->base, pages->mapped);
    pages->base = NULL;
  }
}

#endif
