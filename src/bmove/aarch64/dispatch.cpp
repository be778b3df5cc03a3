// bmove's entry points on AArch64: the choice among the variants of
// variants.def, made once, as the library is loaded (../dispatch.h), or one
// variant forced by a build for the tests.

#include "../dispatch.h"

#include <cstdint>

#include "../variant.h"
#include "bmove.h"
#include "variants.h"

using bmove_detail::entry_function;
using bmove_detail::processor;
using bmove_detail::variant;
using bmove_detail::variants;

namespace {

// The variant to run on processor p. A build for the tests and fuzzers runs
// the one variant whose entry function it names, whatever the processor:
// they skip it where it cannot run.
BMOVE_CHOOSING const variant& choose_variant([[maybe_unused]] const processor& p) {
#ifdef BMOVE_FORCED_VARIANT
  const variant* chosen = variants;
  while (chosen->entry != bmove_detail::BMOVE_FORCED_VARIANT) {
    ++chosen;
  }
  return *chosen;
#else
  return bmove_detail::best_variant(p);
#endif
}

BMOVE_DISPATCH void* first_call(void* dst, const void* src, std::uint32_t len);

// The chosen variant's entry function; until the choice, the first call,
// which makes it. Threads that choose at once each store the same one.
entry_function* bound = first_call;

BMOVE_DISPATCH entry_function* bind_variant(const processor& p) {
  entry_function* const chosen = choose_variant(p).entry;
  __atomic_store_n(&bound, chosen, __ATOMIC_RELEASE);
  return chosen;
}

BMOVE_DISPATCH void* first_call(void* dst, const void* src, std::uint32_t len) {
  return bind_variant(bmove_detail::this_processor())(dst, src, len);
}

// The chosen variant's entry function, chosen first if it has not been.
BMOVE_DISPATCH entry_function* bound_entry() {
  entry_function* const entry = __atomic_load_n(&bound, __ATOMIC_ACQUIRE);
  return entry == first_call ? bind_variant(bmove_detail::this_processor()) : entry;
}

// The choice as the library is loaded, where the loader or the start-up code
// runs constructors.
__attribute__((constructor)) BMOVE_DISPATCH void choose_at_load() { bound_entry(); }

// cppcheck takes a pointer to a function for one to data.
// cppcheck-suppress constParameter
BMOVE_UNINSTRUMENTED const variant& variant_at(entry_function* entry) {
  for (const variant& v : variants) {
    if (v.entry == entry) {
      return v;
    }
  }
  __builtin_trap();  // bmove runs one of the variants
}

}  // namespace

#ifdef BMOVE_IFUNC

// Called by the loader with the capability words; its C name is what the
// ifunc attribute below refers to, and hidden, it stays out of every export.
// Where the constructor ran first (lazy binding), it returns what that chose.
extern "C" {
BMOVE_KEPT BMOVE_DISPATCH __attribute__((visibility("hidden"), no_sanitize("undefined")))
entry_function*
bmove_resolve(std::uint64_t hwcap, const bmove_detail::ifunc_arguments* more) {
  entry_function* const entry = __atomic_load_n(&bound, __ATOMIC_ACQUIRE);
  return entry == first_call ? bind_variant(bmove_detail::processor_passed(hwcap, more)) : entry;
}
}

void* bmove(void* dst, const void* src, std::uint32_t len) __attribute__((ifunc("bmove_resolve")));

#else

BMOVE_ENTRY BMOVE_DISPATCH void* bmove(void* dst, const void* src, std::uint32_t len) {
  return __atomic_load_n(&bound, __ATOMIC_ACQUIRE)(dst, src, len);
}

#endif

BMOVE_UNINSTRUMENTED const char* bmove_variant_name(void) { return variant_at(bound_entry()).name; }

BMOVE_UNINSTRUMENTED std::uint32_t bmove_movsb_threshold(void) { return 0; }
