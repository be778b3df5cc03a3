#ifndef BMOVE_IMPLEMENTATION_H
#define BMOVE_IMPLEMENTATION_H

// What the library knows of itself, for its own tests: hidden from the shared
// library's exports, reachable only by linking the static archive.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The name of the version bmove is bound to in this process: "avx512",
// "avx2", "baseline" (x86-64), or "generic" where there is one version only;
// with "+movsb" appended where long copies between ranges apart go to the
// processor's string move.
__attribute__((visibility("hidden"))) const char* bmove_implementation(void);

// The length from which that version's copies between ranges apart go to the
// string move; 0 where it has no such band.
__attribute__((visibility("hidden"))) uint32_t bmove_movsb_threshold(void);

#ifdef __cplusplus
}
#endif

#endif
