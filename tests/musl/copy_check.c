/* A C program linked to bmove in one of the ways a C library's programs link
   it: copies at many placements, overlapping either way or apart, each
   compared whole with the moves in their defining order (the tests'
   oracle); copies flush against inaccessible pages; and, where the program
   reaches the library's internals (linked statically), the variant the
   library chose against the widest this processor and system run. Prints
   what it checked; exits 1 on the first fault. */

/* MAP_ANONYMOUS, beyond what C99 and POSIX name. */
#define _DEFAULT_SOURCE 1

#include <bmove.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../support/guarded_pages.h"
#include "../support/placement.h"
#include "../support/sweep_table.h"

#ifdef BMOVE_CHECK_VARIANT
#include <bmove/variant.h>

#include "../support/processor.h"
#endif

enum { block = oracle_block_size };

static int wrong_copy(struct placement call, struct placement_outcome outcome) {
  char text[200];
  placement_describe(call, outcome, text, sizeof text);
  printf("%s: not the bytes of the moves in their defining order\n", text);
  return 0;
}

static int check_placements(struct placement_buffers* buffers) {
  uint32_t near_lengths[3 * block + 9];
  struct placement failed;
  struct placement_outcome outcome;
  size_t l;
  for (l = 0; l < sizeof near_lengths / sizeof near_lengths[0]; ++l) {
    near_lengths[l] = (uint32_t)l;
  }
  {
    const struct placement_sweep near = {near_lengths, sizeof near_lengths / sizeof near_lengths[0],
                                         sweep_distances, SWEEP_COUNT(sweep_distances), 4};
    if (!placement_sweep_check(buffers, bmove, oracle_bmove, &near, &failed, &outcome)) {
      return wrong_copy(failed, outcome);
    }
  }
  for (l = 0; l < SWEEP_COUNT(sweep_long_lengths); ++l) {
    const ptrdiff_t apart = (ptrdiff_t)sweep_long_lengths[l] + 4096 + 200;
    const ptrdiff_t distances[] = {apart, -apart, 1, -1, 3, -3, 256, -256, 1000, -1000};
    const struct placement_sweep far = {&sweep_long_lengths[l], 1, distances,
                                        sizeof distances / sizeof distances[0], 4};
    if (!placement_sweep_check(buffers, bmove, oracle_bmove, &far, &failed, &outcome)) {
      return wrong_copy(failed, outcome);
    }
  }
  printf("every length to %u at %lu distances, and %lu long lengths: the model's bytes\n",
         3 * block + 8, (unsigned long)SWEEP_COUNT(sweep_distances),
         (unsigned long)SWEEP_COUNT(sweep_long_lengths));
  return 1;
}

/* Each range flush against the inaccessible page before it or the one after
   it, at every pairing. */
static int check_guard_pages(void) {
  static const uint32_t lengths[] = {1, 2, 3, 4, 5, 255, 256, 257, 1001, 4095, 8195, 70001};
  size_t l;
  int src_right, dst_right;
  for (l = 0; l < sizeof lengths / sizeof lengths[0]; ++l) {
    const uint32_t len = lengths[l];
    struct guarded_pages source, target;
    unsigned char* pattern = (unsigned char*)malloc(len);
    if (pattern == NULL || !guarded_pages_map(&source, len) || !guarded_pages_map(&target, len)) {
      printf("cannot map guarded pages\n");
      return 0;
    }
    oracle_fill(pattern, len, 0x9E3779B9u);
    for (src_right = 0; src_right < 2; ++src_right) {
      for (dst_right = 0; dst_right < 2; ++dst_right) {
        unsigned char* src = src_right ? source.end - len : source.start;
        unsigned char* dst = dst_right ? target.end - len : target.start;
        memcpy(src, pattern, len);
        if (bmove(dst, src, len) != dst || memcmp(dst, pattern, len) != 0) {
          printf("len %u flush against the guard pages: wrong bytes\n", (unsigned)len);
          return 0;
        }
      }
    }
    guarded_pages_unmap(&source);
    guarded_pages_unmap(&target);
    free(pattern);
  }
  printf("copies flush against inaccessible pages touch nothing past either range\n");
  return 1;
}

#ifdef BMOVE_CHECK_VARIANT
static int check_variant(void) {
  const char* widest = processor_best_variant();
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
  struct placement_buffers buffers = {0};
  int exact;
  if (bmove_version() != BMOVE_VERSION_NUMBER) {
    printf("the library is version %u, its header %d\n", bmove_version(), BMOVE_VERSION_NUMBER);
    return 1;
  }
  /* The first call binds bmove: the variant is known after it. */
  exact = check_placements(&buffers) && check_guard_pages() && check_variant();
  placement_buffers_free(&buffers);
  return exact ? 0 : 1;
}
