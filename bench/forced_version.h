#ifndef BENCH_FORCED_VERSION_H
#define BENCH_FORCED_VERSION_H

#include <cstdint>

using copy_function = void*(void*, const void*, std::uint32_t);

// The plain version of bmove with the given name ("avx512", "avx2",
// "baseline"); null when there is none by that name or this processor
// cannot run it.
copy_function* forced_version(const char* name);

#endif
