#ifndef BMOVE_IMPLEMENTATION_H
#define BMOVE_IMPLEMENTATION_H

// What the library knows of itself, for its own tests: hidden from the shared
// library's exports, reachable only by linking the static archive.

#ifdef __cplusplus
extern "C" {
#endif

// The name of the version bmove is bound to in this process: "avx512",
// "avx2", "baseline" (x86-64), or "generic" where there is one version only.
__attribute__((visibility("hidden"))) const char* bmove_implementation(void);

#ifdef __cplusplus
}
#endif

#endif
