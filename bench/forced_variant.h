#ifndef BENCH_FORCED_VARIANT_H
#define BENCH_FORCED_VARIANT_H

#include <cstddef>
#include <cstdint>

using copy_function = void*(void*, const void*, std::uint32_t);

// The variant of bmove with the given name (on x86-64, any name in the
// library's table: "avx512", "avx2+movsb", ...); null when there is none by
// that name or this processor cannot run it.
copy_function* forced_variant(const char* name);

// The name of the variant at place i of the library's table, or null past
// its end (and where the library has one variant only).
const char* variant_name(std::size_t i);

#endif
