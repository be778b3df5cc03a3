#ifndef BMOVE_DISPATCH_H
#define BMOVE_DISPATCH_H

// What each architecture's dispatch.cpp shares: how bmove is bound to a
// variant, the section of the code that binds it, and the shape of a row of
// the table of variants.
//
// The choice reads the processor once, when the library is loaded: on glibc
// the loader asks an ifunc resolver for the entry function and binds bmove
// to it, sparing each call the load of a pointer; everywhere else (other C
// libraries' loaders skip such symbols or never apply them, and in
// sanitizer builds the resolver would run before the sanitizer's runtime is
// ready) bmove calls through a pointer. A constructor makes the choice as the
// library is loaded; a call that comes first (another library's constructor,
// or a Windows DLL, which runs none) makes it then. The resolver, the choice
// and the entry functions lie side by side (BMOVE_DISPATCH), so that the
// first call touches no page of code the load has not.

#include <cstdint>

#include "bmove.h"
#include "copy.h"

// <features.h> names glibc (it needs nothing linked).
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
    !defined(BMOVE_FORCED_VARIANT)
#define BMOVE_IFUNC 1
#endif

// What the choice reaches, kept: inline definitions that only an ifunc
// resolver refers to are otherwise dropped by clang's full link-time
// optimisation (clang 14), and the link fails on them.
#define BMOVE_KEPT __attribute__((used))

// The section of the resolver, the choice and the entry functions.
#if defined(__ELF__)
#define BMOVE_DISPATCH __attribute__((section(".text.bmove_dispatch"))) BMOVE_UNINSTRUMENTED
#else
#define BMOVE_DISPATCH BMOVE_UNINSTRUMENTED
#endif

namespace bmove_detail {

// A row of an architecture's table of variants: its name, its entry
// function, the flag of Processor that says whether the processor runs it,
// and whether it has a band.
template <typename Processor>
struct variant_row {
  const char* name;
  entry_function* entry;
  bool Processor::*runs;
  bool band;
};

}  // namespace bmove_detail

#endif
