/* A C program linked to bmove in one of the ways a C library's programs link
   it: copies at many placements, overlapping either way or apart, each
   compared whole with a model of the moves in their defining order written
   here; copies flush against inaccessible pages; and, where the program
   reaches the library's internals (linked statically), the variant the
   library chose against the widest this processor and system run. Prints
   what it checked; exits 1 on the first fault. */

/* MAP_ANONYMOUS, beyond what C99 and POSIX name. */
#define _DEFAULT_SOURCE 1

#include <bmove.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#ifdef BMOVE_CHECK_VARIANT
#include <bmove/variant.h>
#if defined(__x86_64__)
#include <cpuid.h>
#endif
#endif

enum { block = 256, outside = 64 };

/* The moves of one block by the destination's address mod 4: bytes moved
   one, two or four at a time, each read whole before it is written. */
struct block_shape {
  unsigned char head[2];
  unsigned head_moves;
  unsigned words;
  unsigned char tail[2];
  unsigned tail_moves;
};

static const struct block_shape shapes[4] = {
    {{0, 0}, 0, 64, {0, 0}, 0},
    {{1, 2}, 2, 63, {1, 0}, 1},
    {{2, 0}, 1, 63, {2, 0}, 1},
    {{1, 0}, 1, 63, {2, 1}, 2},
};

static void move(unsigned char* to, const unsigned char* from, unsigned width) {
  unsigned char unit[4];
  unsigned i;
  for (i = 0; i < width && i < sizeof unit; ++i) {
    unit[i] = from[i];
  }
  for (i = 0; i < width && i < sizeof unit; ++i) {
    to[i] = unit[i];
  }
}

static void model(unsigned char* to, const unsigned char* from, uint32_t len) {
  for (; len >= block; len -= block) {
    const struct block_shape* shape = &shapes[(uintptr_t)to % 4];
    unsigned i;
    for (i = 0; i < shape->head_moves; ++i) {
      move(to, from, shape->head[i]);
      to += shape->head[i], from += shape->head[i];
    }
    for (i = 0; i < shape->words; ++i) {
      move(to, from, 4);
      to += 4, from += 4;
    }
    for (i = 0; i < shape->tail_moves; ++i) {
      move(to, from, shape->tail[i]);
      to += shape->tail[i], from += shape->tail[i];
    }
  }
  for (; len > 0; --len) {
    move(to++, from++, 1);
  }
}

/* Bytes that do not repeat at any distance used here. */
static void fill(unsigned char* bytes, size_t size) {
  uint32_t state = 0x9E3779B9u;
  size_t i;
  for (i = 0; i < size; ++i) {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    bytes[i] = (unsigned char)(state >> 24);
  }
}

static unsigned char* actual;
static unsigned char* expected;

/* One copy of len bytes from a source at alignment mod 4 to distance bytes
   from it, in both buffers; 1 when bmove leaves the model's bytes. */
static int same_bytes(uint32_t len, long distance, unsigned alignment) {
  const size_t below = distance < 0 ? (size_t)-distance : 0;
  const size_t above = distance > 0 ? (size_t)distance : 0;
  const size_t src_at = (outside + below + 63) / 64 * 64 + alignment;
  const size_t dst_at = src_at + above - below;
  const size_t size = src_at + above + len + outside;
  fill(actual, size);
  memcpy(expected, actual, size);
  if (bmove(actual + dst_at, actual + src_at, len) != actual + dst_at) {
    printf("len %u, destination at source %+ld: bmove returned another pointer\n", (unsigned)len,
           distance);
    return 0;
  }
  model(expected + dst_at, expected + src_at, len);
  if (memcmp(actual, expected, size) != 0) {
    size_t i = 0;
    while (actual[i] == expected[i]) {
      ++i;
    }
    printf(
        "len %u, destination at source %+ld, source at %u mod 4: byte %ld from the destination"
        " differs from the model's\n",
        (unsigned)len, distance, alignment, (long)i - (long)dst_at);
    return 0;
  }
  return 1;
}

static const long near_distances[] = {0,    1,   -1,   2,   -2,   3,   -3,   4,   -4,  5,
                                      -5,   7,   -7,   16,  -16,  31,  -31,  64,  -64, 255,
                                      -255, 256, -256, 257, -257, 300, -300, 513, -513};
/* Long enough for any variant's string move (from at most 128 KiB), apart
   and overlapping. */
static const uint32_t long_lengths[] = {5000, 70000, 140000};

static int check_placements(void) {
  const size_t capacity = 4 * 140000 + 4096;
  size_t cases = 0;
  uint32_t len;
  size_t d, l;
  unsigned alignment;
  actual = malloc(capacity);
  expected = malloc(capacity);
  if (actual == NULL || expected == NULL) {
    printf("no memory for the buffers\n");
    return 0;
  }
  for (len = 0; len <= 3 * block + 8; ++len) {
    for (d = 0; d < sizeof near_distances / sizeof near_distances[0]; ++d) {
      for (alignment = 0; alignment < 4; ++alignment, ++cases) {
        if (!same_bytes(len, near_distances[d], alignment)) {
          return 0;
        }
      }
    }
  }
  for (l = 0; l < sizeof long_lengths / sizeof long_lengths[0]; ++l) {
    const long apart = (long)long_lengths[l] + 4096 + 200;
    const long distances[] = {apart, -apart, 1, -1, 3, -3, 256, -256, 1000, -1000};
    for (d = 0; d < sizeof distances / sizeof distances[0]; ++d) {
      for (alignment = 0; alignment < 4; ++alignment, ++cases) {
        if (!same_bytes(long_lengths[l], distances[d], alignment)) {
          return 0;
        }
      }
    }
  }
  free(actual);
  free(expected);
  printf("%lu copies leave the model's bytes\n", (unsigned long)cases);
  return 1;
}

/* A run of pages between two inaccessible ones. */
struct guarded {
  unsigned char* base;
  size_t page, inner;
};

static int guard(struct guarded* run, size_t size) {
  run->page = (size_t)sysconf(_SC_PAGESIZE);
  run->inner = (size + run->page - 1) / run->page * run->page;
  run->base = mmap(NULL, run->inner + 2 * run->page, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return run->base != MAP_FAILED && mprotect(run->base, run->page, PROT_NONE) == 0 &&
         mprotect(run->base + run->page + run->inner, run->page, PROT_NONE) == 0;
}

static int check_guard_pages(void) {
  static const uint32_t lengths[] = {1, 2, 3, 4, 5, 255, 256, 257, 1001, 4095, 8195, 70001};
  size_t l;
  int src_right, dst_right;
  for (l = 0; l < sizeof lengths / sizeof lengths[0]; ++l) {
    const uint32_t len = lengths[l];
    struct guarded source, target;
    unsigned char* pattern = malloc(len);
    if (pattern == NULL || !guard(&source, len) || !guard(&target, len)) {
      printf("cannot map guarded pages\n");
      return 0;
    }
    fill(pattern, len);
    for (src_right = 0; src_right < 2; ++src_right) {
      for (dst_right = 0; dst_right < 2; ++dst_right) {
        unsigned char* src = source.base + source.page + (src_right ? source.inner - len : 0);
        unsigned char* dst = target.base + target.page + (dst_right ? target.inner - len : 0);
        memcpy(src, pattern, len);
        if (bmove(dst, src, len) != dst || memcmp(dst, pattern, len) != 0) {
          printf("len %u flush against the guard pages: wrong bytes\n", (unsigned)len);
          return 0;
        }
      }
    }
    munmap(source.base, source.inner + 2 * source.page);
    munmap(target.base, target.inner + 2 * target.page);
    free(pattern);
  }
  printf("copies flush against inaccessible pages touch nothing past either range\n");
  return 1;
}

#ifdef BMOVE_CHECK_VARIANT
#if defined(__x86_64__)
static unsigned leaf7(int edx) {
  unsigned eax, ebx, ecx, d;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &d)) {
    return 0;
  }
  return edx ? d : ebx;
}

/* The register state the operating system saves for each thread. */
static unsigned long long xcr0(void) {
  unsigned eax, ebx, ecx, edx, low, high;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || (ecx & bit_OSXSAVE) == 0) {
    return 0;
  }
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return ((unsigned long long)high << 32) | low;
}

/* The widest variant this processor and system run, with the string-move
   band where the string move is fast (ERMS and FSRM). */
static void widest_variant(char* name, size_t size) {
  const unsigned long long avx_state = 0x6, avx512_state = 0xE0;
  unsigned eax, ebx, ecx, edx;
  const int avx = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_AVX) != 0;
  const int avx2 = avx && (leaf7(0) & bit_AVX2) != 0 && (xcr0() & avx_state) == avx_state;
  const int avx512 =
      avx2 && (leaf7(0) & bit_AVX512F) != 0 && (xcr0() & avx512_state) == avx512_state;
  const int band = (leaf7(0) & (1u << 9)) != 0 && (leaf7(1) & (1u << 4)) != 0;
  snprintf(name, size, "%s%s",
           avx512 ? "avx512"
           : avx2 ? "avx2"
                  : "baseline",
           band ? "+movsb" : "");
}
#else
static void widest_variant(char* name, size_t size) { snprintf(name, size, "single-target"); }
#endif

static int check_variant(void) {
  char widest[32];
  widest_variant(widest, sizeof widest);
  printf("bmove runs its %s variant here; the widest this processor runs is %s\n",
         bmove_variant_name(), widest);
  return strcmp(bmove_variant_name(), widest) == 0;
}
#else
static int check_variant(void) {
  printf("the variant bmove runs is not reachable through the shared library\n");
  return 1;
}
#endif

int main(void) {
  if (bmove_version() != BMOVE_VERSION_NUMBER) {
    printf("the library is version %u, its header %d\n", bmove_version(), BMOVE_VERSION_NUMBER);
    return 1;
  }
  /* The first call binds bmove: the variant is known after it. */
  return check_placements() && check_guard_pages() && check_variant() ? 0 : 1;
}
