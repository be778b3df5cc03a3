#include "arrays.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace arrays_detail {

void advise_huge_pages([[maybe_unused]] void* memory, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Advice only: a kernel without transparent huge pages, or one that
  // refuses them, leaves the array on small pages.
  static_cast<void>(madvise(memory, bytes, MADV_HUGEPAGE));
#endif
}

}  // namespace arrays_detail
