/* The library as a program gets it, held against the moves in their defining
   order, whatever version of the copy it chose for this processor:

     near       every distance from -600 to 600 between destination and
                source, overlapping or apart, with the source at every
                address mod 64 (so every shape of a block at every distance
                of 1 to 3 above the source), lengths up to a few blocks
     long       lengths from 1 KiB to 256 KiB, past where a processor's fast
                rep movsb takes the copy of ranges apart, overlapping or
                apart by a little or a lot, either way, with the source at
                the first 8 addresses mod 64 (the distances give the
                destination many more)
     guarded    ranges that start right after or end right before a page that
                may not be touched, overlapping or apart, short and long

   Each copy is compared whole, with the bytes around it. Built against an
   installed libbmove-dev, it is the packages' own test of the library. */

#define _DEFAULT_SOURCE /* MAP_ANONYMOUS */

/* A caller's macros may take any name the header does not reserve: the
   header must not break under ones named like bmove's parameters. */
#define dst 1
#define src 2
#define len 5
#define visibility 0
#include <bmove.h>
#undef dst
#undef src
#undef len
#undef visibility
#include <stdio.h>

#include "../support/guarded_pages.h"
#include "../support/placement.h"
#include "../support/sweep_table.h"

enum {
  near_distance = 600,
  line = placement_line,
  kib = 1024,
  longest = 256 * kib,
  long_source_alignments = 8
};

/* Distances from the source that catch a copy taking the wrong way: each
   residue mod 4 and 64 near the source, and a block or two on. */
static const ptrdiff_t short_distances[] = {1,  2,  3,  4,  5,   6,   7,   31,  32,
                                            33, 63, 64, 65, 255, 256, 257, 511, 513};

/* Beyond the length, apart: butted, then a little and a lot further. */
static const uint32_t apart_gaps[] = {0, 1, 2, 3, 63, 64, 65, 4099};

static int report(const char* part, struct placement call, struct placement_outcome outcome) {
  char text[200];
  placement_describe(call, outcome, text, sizeof text);
  printf("%s: wrong copy: %s\n", part, text);
  return 0;
}

static int check_near(struct placement_buffers* buffers) {
  static ptrdiff_t distances[2 * near_distance + 1];
  struct placement_sweep sweep = {sweep_lengths, SWEEP_COUNT(sweep_lengths), distances,
                                  2 * near_distance + 1, line};
  struct placement failed;
  struct placement_outcome outcome;
  size_t i;
  for (i = 0; i < sweep.distance_count; ++i) {
    distances[i] = (ptrdiff_t)i - near_distance;
  }
  if (!placement_sweep_check(buffers, bmove, oracle_bmove, &sweep, &failed, &outcome)) {
    return report("near", failed, outcome);
  }
  printf("near: every distance from -%d to %d, every source address mod %d: exact\n", near_distance,
         near_distance, line);
  return 1;
}

/* 1 KiB, 1.5 KiB, 2 KiB, ... 256 KiB, each also one byte short and over. */
static size_t long_lengths(uint32_t* lengths) {
  size_t count = 0;
  uint32_t size;
  for (size = kib; size <= longest; size *= 2) {
    lengths[count++] = size - 1;
    lengths[count++] = size;
    lengths[count++] = size + 1;
    if (size < longest) {
      lengths[count++] = size + size / 2 + 3;
    }
  }
  return count;
}

/* Each distance either way: the short ones, half the length, one byte
   short of the length, and each gap beyond it. */
static size_t long_distances(uint32_t len, ptrdiff_t* distances) {
  size_t count = 0, i;
  for (i = 0; i < sizeof short_distances / sizeof short_distances[0]; ++i) {
    distances[count++] = short_distances[i];
  }
  distances[count++] = (ptrdiff_t)(len / 2);
  distances[count++] = (ptrdiff_t)len - 1;
  for (i = 0; i < sizeof apart_gaps / sizeof apart_gaps[0]; ++i) {
    distances[count++] = (ptrdiff_t)len + (ptrdiff_t)apart_gaps[i];
  }
  for (i = count; i > 0; --i) {
    distances[count + i - 1] = -distances[i - 1];
  }
  return 2 * count;
}

enum {
  max_long_lengths = 40,
  max_distances = 2 * (sizeof short_distances / sizeof short_distances[0] + 2 +
                       sizeof apart_gaps / sizeof apart_gaps[0])
};

static int check_long(struct placement_buffers* buffers) {
  uint32_t lengths[max_long_lengths];
  ptrdiff_t distances[max_distances];
  const size_t length_count = long_lengths(lengths);
  struct placement failed;
  struct placement_outcome outcome;
  size_t l;
  for (l = 0; l < length_count; ++l) {
    const struct placement_sweep sweep = {
        &lengths[l], 1, distances, long_distances(lengths[l], distances), long_source_alignments};
    if (!placement_sweep_check(buffers, bmove, oracle_bmove, &sweep, &failed, &outcome)) {
      return report("long", failed, outcome);
    }
  }
  printf(
      "long: %lu to %lu bytes, overlapping and apart, the source at %d addresses mod %d: exact\n",
      (unsigned long)lengths[0], (unsigned long)lengths[length_count - 1], long_source_alignments,
      line);
  return 1;
}

/* The call with its ranges butted against the inaccessible page before
   the pages, then against the one after them; both ranges and a line either
   side of them compared with the model's. */
static int guarded_both_ends(struct placement_buffers* buffers, struct guarded_pages* pages,
                             struct placement call) {
  struct placement_outcome outcome;
  if (!placement_check_within(buffers, bmove, oracle_bmove, &call, pages->start, pages->end, 0,
                              &outcome)) {
    return report("guarded, after a page", call, outcome);
  }
  if (!placement_check_within(buffers, bmove, oracle_bmove, &call, pages->start, pages->end, 1,
                              &outcome)) {
    return report("guarded, before a page", call, outcome);
  }
  return 1;
}

static int check_guarded(struct placement_buffers* buffers) {
  uint32_t lengths[max_long_lengths + 300];
  ptrdiff_t distances[max_distances];
  struct guarded_pages pages;
  size_t length_count, l, d;
  int exact = 1;
  /* Every length up to a block and a bit, then the long ones. */
  for (length_count = 0; length_count < 300; ++length_count) {
    lengths[length_count] = (uint32_t)length_count;
  }
  length_count += long_lengths(lengths + length_count);
  if (!guarded_pages_map(&pages, 2 * (size_t)longest + 2 * 4099 + 2 * line)) {
    printf("guarded: cannot map the pages\n");
    return 0;
  }
  for (l = 0; l < length_count && exact; ++l) {
    const size_t distance_count = long_distances(lengths[l], distances);
    for (d = 0; d < distance_count && exact; ++d) {
      const struct placement call = {lengths[l], 0, distances[d]};
      exact = guarded_both_ends(buffers, &pages, call);
    }
  }
  guarded_pages_unmap(&pages);
  if (exact) {
    printf("guarded: 0 to %lu bytes, starting after a page or ending before one: exact\n",
           (unsigned long)lengths[length_count - 1]);
  }
  return exact;
}

int main(void) {
  struct placement_buffers buffers = {0};
  int exact = check_near(&buffers) && check_long(&buffers) && check_guarded(&buffers);
  placement_buffers_free(&buffers);
  return exact ? 0 : 1;
}
