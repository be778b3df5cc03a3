#ifndef BMOVE_DEMO_ARRAYS_H
#define BMOVE_DEMO_ARRAYS_H

// The program's arrays. One of 2 MiB or more starts on a 2 MiB boundary and
// asks the kernel for transparent huge pages before it is first touched: a
// fresh array then faults in a huge page at a time instead of 4 KiB at a time.
// Where huge pages are missing or refused it lives on small pages, as any
// other array.

#include <cstddef>
#include <limits>
#include <memory>
#include <new>

namespace arrays_detail {

constexpr std::size_t huge_page_size = std::size_t{2} << 20;
constexpr std::align_val_t huge_page_alignment{huge_page_size};

// The largest array new[] can be asked for.
constexpr std::size_t max_array_bytes = std::numeric_limits<std::ptrdiff_t>::max();

void advise_huge_pages(void* memory, std::size_t bytes);

template <typename Element>
void release_small(Element* array) {
  delete[] array;
}

template <typename Element>
void release_huge(Element* array) {
  ::operator delete[](array, huge_page_alignment);
}

}  // namespace arrays_detail

template <typename Element>
using array_ptr = std::unique_ptr<Element[], void (*)(Element*)>;

// No array.
template <typename Element>
array_ptr<Element> no_array() {
  return {nullptr, arrays_detail::release_small<Element>};
}

// An array of count elements, not yet touched, or null when it cannot be
// had: memory ran out, or its size is beyond what the address space holds.
template <typename Element>
array_ptr<Element> allocate_array(std::size_t count) {
  using namespace arrays_detail;
  if (count > max_array_bytes / sizeof(Element)) {
    return no_array<Element>();
  }
  const std::size_t bytes = count * sizeof(Element);
  if (bytes < huge_page_size) {
    return {new (std::nothrow) Element[count], release_small<Element>};
  }
  void* const memory = ::operator new[](bytes, huge_page_alignment, std::nothrow);
  if (memory != nullptr) {
    advise_huge_pages(memory, bytes);
  }
  return {static_cast<Element*>(memory), release_huge<Element>};
}

#endif
