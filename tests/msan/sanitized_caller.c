/* A C program calling bmove, built with a sanitizer that needs every object
   instrumented (MemorySanitizer): copies short and long between fresh,
   uninitialised buffers, where a destination byte the copy left unwritten is
   reported as it is read, and copies overlapping either way, each compared
   whole with the moves in their defining order (the tests' oracle). Its
   first call chooses the variant, which it prints. */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../support/placement.h"
#include "../support/sweep_table.h"
#include "bmove.h"
#include "bmove/variant.h"

/* Copies len bytes between fresh, uninitialised buffers (the source filled
   first), and the oracle its copy into a third, at the same offset; 1 when
   the two destinations hold the same bytes. */
static int copies_apart(uint32_t len, size_t dst_offset, size_t src_offset) {
  unsigned char* src = (unsigned char*)malloc(len + src_offset + 1);
  unsigned char* dst = (unsigned char*)malloc(len + dst_offset + 1);
  unsigned char* expected = (unsigned char*)malloc(len + dst_offset + 1);
  int same = 0;
  if (src != NULL && dst != NULL && expected != NULL) {
    oracle_fill(src + src_offset, len, 0x9E3779B9u);
    oracle_bmove(expected + dst_offset, src + src_offset, len);
    same = bmove(dst + dst_offset, src + src_offset, len) == dst + dst_offset &&
           memcmp(dst + dst_offset, expected + dst_offset, len) == 0;
  }
  free(src);
  free(dst);
  free(expected);
  if (!same) {
    printf("len %u apart, destination %lu and source %lu bytes into their blocks: wrong copy\n",
           (unsigned)len, (unsigned long)dst_offset, (unsigned long)src_offset);
  }
  return same;
}

/* The short lengths at every source address mod 4, the long ones at one. */
static int copies_overlapping(void) {
  const struct placement_sweep short_sweep = {sweep_lengths, SWEEP_COUNT(sweep_lengths),
                                              sweep_distances, SWEEP_COUNT(sweep_distances), 4};
  const struct placement_sweep long_sweep = {sweep_long_lengths, SWEEP_COUNT(sweep_long_lengths),
                                             sweep_distances, SWEEP_COUNT(sweep_distances), 1};
  struct placement_buffers buffers = {0};
  struct placement failed;
  struct placement_outcome outcome;
  const int same =
      placement_sweep_check(&buffers, bmove, oracle_bmove, &short_sweep, &failed, &outcome) &&
      placement_sweep_check(&buffers, bmove, oracle_bmove, &long_sweep, &failed, &outcome);
  placement_buffers_free(&buffers);
  if (!same) {
    char text[200];
    placement_describe(failed, outcome, text, sizeof text);
    printf("%s: wrong copy\n", text);
  }
  return same;
}

int main(void) {
  size_t n;
  size_t offset;
  int exact = 1;
  for (offset = 0; offset < 4; ++offset) {
    for (n = 0; n < SWEEP_COUNT(sweep_lengths); ++n) {
      exact = copies_apart(sweep_lengths[n], offset, 3 - offset) && exact;
    }
    for (n = 0; n < SWEEP_COUNT(sweep_long_lengths); ++n) {
      exact = copies_apart(sweep_long_lengths[n], offset, 3 - offset) && exact;
    }
  }
  exact = copies_overlapping() && exact;
  printf("bmove's %s variant: %s\n", bmove_variant_name(),
         exact ? "every copy exact" : "wrong copies");
  return exact ? 0 : 1;
}
