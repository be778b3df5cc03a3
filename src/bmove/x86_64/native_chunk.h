#ifndef BMOVE_X86_64_NATIVE_CHUNK_H
#define BMOVE_X86_64_NATIVE_CHUNK_H

// The widest chunk of the instruction set the compiler targets, for the
// single-target build on x86 (32- and 64-bit).

#include "../units.h"

namespace bmove_detail {

#if defined(__AVX512F__)
using native_chunk = chunk_64;
#elif defined(__AVX2__)
using native_chunk = chunk_32;
#else
using native_chunk = chunk_16;
#endif

}  // namespace bmove_detail

#endif
