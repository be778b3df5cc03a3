#ifndef BMOVE_VARIANT_H
#define BMOVE_VARIANT_H

// What the library knows of itself, for its own tests and benchmarks: hidden
// from the shared library's exports, reachable only by linking the static
// archive.

#include <stdint.h>

#if defined(_WIN32)
#define BMOVE_HIDDEN
#else
#define BMOVE_HIDDEN __attribute__((visibility("hidden")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// The name of the variant bmove runs in this process: on x86-64
// "avx512vbmi", "avx512", "avx2" or "baseline", with "+movsb" appended where
// long copies between ranges apart go to `rep movsb`;
// "single-target" where there is one variant only.
BMOVE_HIDDEN const char* bmove_variant_name(void);

// The length from which that variant's copies between ranges apart go to
// `rep movsb`; 0 where it has no such band.
BMOVE_HIDDEN uint32_t bmove_movsb_threshold(void);

#ifdef __cplusplus
}
#endif

#endif
