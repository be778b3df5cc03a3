// bmove's entry points on x86-64: the choice among the variants built for
// each instruction set (variants.def), made by the loader or by the first
// call, or one variant forced by a build for the tests.

#include "bmove.h"

#include <cstddef>
#include <cstdint>

#include "../variant.h"
#include "variants.h"

// GNU ifunc: glibc's loader (and its start-up code in static programs) asks a
// resolver for the variant and binds bmove to it, sparing each call the load
// of a pointer. Other C libraries' loaders skip such symbols or never apply
// them, and the resolver runs before any sanitizer's runtime is ready, so
// everywhere else, in sanitizer builds and in builds for the tests, the first
// call makes the choice. <features.h> names glibc (it needs nothing linked).
// BMOVE_NO_IFUNC makes the first call choose on glibc too, to compare the two.
#if defined(__has_include)
#if __has_include(<features.h>)
#include <features.h>
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BMOVE_SANITIZER_RUNTIME 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||   \
    __has_feature(memory_sanitizer) || __has_feature(hwaddress_sanitizer) || \
    __has_feature(dataflow_sanitizer)
#define BMOVE_SANITIZER_RUNTIME 1
#endif
#endif
#if defined(__GLIBC__) && defined(__ELF__) && !defined(BMOVE_SANITIZER_RUNTIME) && \
    !defined(BMOVE_FORCED_VARIANT) && !defined(BMOVE_NO_IFUNC)
#define BMOVE_IFUNC 1
#endif

using bmove_detail::entry_function;
using bmove_detail::variant;
using bmove_detail::variants;

namespace {

#ifdef BMOVE_FORCED_VARIANT
// A build for the tests and fuzzers that runs the one variant it names,
// whatever the processor: they skip it where it cannot run.
constexpr std::size_t forced_row = bmove_detail::row_named(BMOVE_FORCED_VARIANT);
static_assert(forced_row < bmove_detail::variant_count, "BMOVE_FORCED_VARIANT names no variant");

BMOVE_UNINSTRUMENTED const variant& forced_or_best_variant() { return variants[forced_row]; }
#else
BMOVE_CHOOSING const variant& forced_or_best_variant() { return bmove_detail::best_variant(); }
#endif

// The variant to run, its movsb threshold set.
BMOVE_CHOOSING const variant& chosen_variant() {
  const variant& chosen = forced_or_best_variant();
  if (chosen.band) {
    bmove_detail::set_movsb_threshold();
  }
  return chosen;
}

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

// Called by the loader; its C name is what the ifunc attribute below refers
// to, and hidden, it stays out of every export.
extern "C" {
BMOVE_UNINSTRUMENTED __attribute__((visibility("hidden"), no_sanitize("undefined"))) entry_function*
bmove_resolve() {
  return chosen_variant().entry;
}
}

void* bmove(void* dst, const void* src, std::uint32_t len) __attribute__((ifunc("bmove_resolve")));

namespace {
BMOVE_ALWAYS_INLINE const variant& bound_variant() { return variant_at(bmove_resolve()); }
}  // namespace

#else

namespace {

BMOVE_UNINSTRUMENTED void* first_call(void* dst, const void* src, std::uint32_t len);

// The variant's entry, once chosen. Threads that make their first calls at
// once each store the same one.
entry_function* entry = first_call;

BMOVE_UNINSTRUMENTED entry_function* bind_variant() {
  entry_function* const chosen = chosen_variant().entry;
  __atomic_store_n(&entry, chosen, __ATOMIC_RELEASE);
  return chosen;
}

BMOVE_UNINSTRUMENTED void* first_call(void* dst, const void* src, std::uint32_t len) {
  return bind_variant()(dst, src, len);
}

BMOVE_ALWAYS_INLINE const variant& bound_variant() {
  entry_function* const bound = __atomic_load_n(&entry, __ATOMIC_ACQUIRE);
  return variant_at(bound == first_call ? bind_variant() : bound);
}

}  // namespace

BMOVE_ENTRY void* bmove(void* dst, const void* src, std::uint32_t len) {
  return __atomic_load_n(&entry, __ATOMIC_ACQUIRE)(dst, src, len);
}

#endif

BMOVE_UNINSTRUMENTED const char* bmove_variant_name(void) { return bound_variant().name; }

BMOVE_UNINSTRUMENTED std::uint32_t bmove_movsb_threshold(void) {
  return bound_variant().band ? static_cast<std::uint32_t>(bmove_detail::movsb_threshold()) : 0;
}
