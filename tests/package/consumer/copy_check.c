/* A C program that uses bmove: copies between ranges apart, at every pairing
   of destination and source address mod 4, for lengths up to a few blocks,
   each compared whole, with the bytes around both ranges, against the moves
   in their defining order. */

#include <bmove.h>
#include <stdio.h>

#include "../../support/placement.h"
#include "../../support/sweep_table.h"

#if !defined(BMOVE_VERSION_MAJOR) || !defined(BMOVE_VERSION_MINOR) || \
    !defined(BMOVE_VERSION_PATCH) || !defined(BMOVE_VERSION_NUMBER)
#error "bmove.h defines no version"
#endif

int main(void) {
  const struct placement_sweep sweep = {sweep_lengths, SWEEP_COUNT(sweep_lengths),
                                        sweep_apart_distances, SWEEP_COUNT(sweep_apart_distances),
                                        4};
  struct placement_buffers buffers = {0};
  struct placement failed;
  struct placement_outcome outcome;
  int exact;
  if (bmove_version() != BMOVE_VERSION_NUMBER) {
    printf("the library is version %u, its header %d\n", bmove_version(), BMOVE_VERSION_NUMBER);
    return 1;
  }
  exact = placement_sweep_check(&buffers, bmove, oracle_bmove, &sweep, &failed, &outcome);
  placement_buffers_free(&buffers);
  if (!exact) {
    char text[200];
    placement_describe(failed, outcome, text, sizeof text);
    printf("wrong copy: %s\n", text);
    return 1;
  }
  printf("bmove %d.%d.%d: every copy exact\n", BMOVE_VERSION_MAJOR, BMOVE_VERSION_MINOR,
         BMOVE_VERSION_PATCH);
  return 0;
}
