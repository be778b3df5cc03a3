#ifndef BMOVE_TESTS_PLACEMENT_H
#define BMOVE_TESTS_PLACEMENT_H

/* A copy and its model side by side: the tests' one harness. C99 that
   compiles as C++ too, header only.

   A placement is one call: its length, the source's address mod 64 and the
   destination's distance from the source, either way, overlapping or apart.
   placement_check puts both ranges in one buffer, with untouched bytes below
   and above them, makes the call with the copy tried in one copy of that
   buffer and with its model (oracle_bmove, say) in another, and compares the
   two copies whole:

     | outside | dst ...    |   | src ...    | outside |   distance < 0
     | outside | src ...    |   | dst ...    | outside |   distance > 0

   (the ranges overlap where the distance is shorter than the length; the
   source starts source_alignment bytes past a 64-byte line)

     struct placement_buffers buffers = {0};
     struct placement call = {len, alignment, distance};
     struct placement_outcome outcome;
     if (!placement_check(&buffers, bmove, oracle_bmove, call, &outcome)) {
       char text[200];
       placement_describe(call, outcome, text, sizeof text);
       ... report text ...
     }
     placement_buffers_free(&buffers);

   placement_sweep_check runs a whole table of placements up to the first
   that fails; placement_check_within makes a call in memory of the caller's
   (pages between inaccessible ones, say) and its model in the buffers. */

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "oracle.h"

/* bmove, and each model of it: copies len bytes from src to dst, returns dst. */
typedef void* placement_copy(void* dst, const void* src, uint32_t len);

enum {
  placement_line = 64,
  /* Untouched bytes below and above both ranges, where a stray write shows. */
  placement_outside = 64
};

struct placement {
  uint32_t len;
  size_t source_alignment; /* the source's address mod 64 */
  ptrdiff_t distance;      /* the destination's address minus the source's */
};

/* What a call left. */
struct placement_outcome {
  int returned_dst;           /* the copy tried returned its destination */
  int same_bytes;             /* both buffers came out the same */
  ptrdiff_t first_difference; /* else the first byte that differs, from the destination */
};

/* Three buffers, each starting on a line, grown as placements need: the
   bytes both copies start from (oracle_fill's), and the two copies. Zero
   before the first call. */
struct placement_buffers {
  unsigned char* memory;
  unsigned char *start, *actual, *expected;
  size_t capacity;
};

static inline void placement_buffers_free(struct placement_buffers* buffers) {
  free(buffers->memory);
  memset(buffers, 0, sizeof *buffers);
}

static inline size_t placement_magnitude(ptrdiff_t distance) {
  return distance < 0 ? (size_t)0 - (size_t)distance : (size_t)distance;
}

/* Where the source lies in the buffer: on its alignment, with room below it
   for a destination below it and for the untouched bytes. */
static inline size_t placement_source_at(struct placement call) {
  const size_t below = call.distance < 0 ? placement_magnitude(call.distance) : 0;
  return (placement_outside + below + placement_line - 1) / placement_line * placement_line +
         call.source_alignment % placement_line;
}

static inline size_t placement_size(struct placement call) {
  const size_t above = call.distance > 0 ? placement_magnitude(call.distance) : 0;
  return placement_source_at(call) + above + call.len + placement_outside;
}

static inline size_t placement_smaller(size_t a, size_t b) { return a < b ? a : b; }

static inline unsigned char* placement_line_up(unsigned char* p) {
  return p + (placement_line - (uintptr_t)p % placement_line) % placement_line;
}

/* Room for size bytes in each buffer; the starting bytes are the same
   stream whatever the capacity. */
static inline void placement_reserve(struct placement_buffers* buffers, size_t size) {
  const size_t stride = (size + placement_line - 1) / placement_line * placement_line;
  if (size <= buffers->capacity) {
    return;
  }
  placement_buffers_free(buffers);
  /* Three buffers of that size must fit in memory at all. */
  if (size <= PTRDIFF_MAX / 4) {
    buffers->memory = (unsigned char*)malloc(3 * stride + placement_line);
  }
  if (buffers->memory == NULL) {
    fprintf(stderr, "no memory for %lu bytes of placements\n", (unsigned long)size);
    abort();
  }
  buffers->start = placement_line_up(buffers->memory);
  buffers->actual = buffers->start + stride;
  buffers->expected = buffers->actual + stride;
  buffers->capacity = stride;
  oracle_fill(buffers->start, stride, 0x9E3779B9u);
}

/* The call in two copies of size bytes of the starting bytes, the ranges
   at the same offsets in each: with tried in actual, with model in
   expected; then the two compared whole. */
static inline int placement_run(struct placement_buffers* buffers, placement_copy* tried,
                                placement_copy* model, uint32_t len, unsigned char* actual,
                                unsigned char* expected, size_t size, size_t source_at,
                                size_t destination_at, struct placement_outcome* outcome) {
  size_t i;
  memcpy(actual, buffers->start, size);
  memcpy(expected, buffers->start, size);

  outcome->returned_dst =
      tried(actual + destination_at, actual + source_at, len) == actual + destination_at;
  model(expected + destination_at, expected + source_at, len);

  outcome->same_bytes = memcmp(actual, expected, size) == 0;
  outcome->first_difference = 0;
  if (!outcome->same_bytes) {
    for (i = 0; actual[i] == expected[i]; ++i) {
    }
    outcome->first_difference = (ptrdiff_t)i - (ptrdiff_t)destination_at;
  }
  return outcome->returned_dst && outcome->same_bytes;
}

/* Makes the call with tried and with model, each in its copy of the
   buffer; 1 when tried returned its destination and left the model's
   bytes, else 0. */
static inline int placement_check(struct placement_buffers* buffers, placement_copy* tried,
                                  placement_copy* model, struct placement call,
                                  struct placement_outcome* outcome) {
  const size_t source_at = placement_source_at(call);
  const size_t gap = placement_magnitude(call.distance);
  const size_t destination_at = call.distance < 0 ? source_at - gap : source_at + gap;
  const size_t size = placement_size(call);
  placement_reserve(buffers, size);
  return placement_run(buffers, tried, model, call.len, buffers->actual, buffers->expected, size,
                       source_at, destination_at, outcome);
}

/* The call made in place, in the memory [start, end) (a run of guarded
   pages, say), its two ranges together flush against start or, with
   flush_right, against end; its model runs in a buffer at the same address
   mod 64. The bytes of both ranges, and of a line either side of them as
   far as the memory reaches, must come out the same. The source's alignment
   is where the call lands: it is set in *call. */
static inline int placement_check_within(struct placement_buffers* buffers, placement_copy* tried,
                                         placement_copy* model, struct placement* call,
                                         unsigned char* start, unsigned char* end, int flush_right,
                                         struct placement_outcome* outcome) {
  const size_t gap = placement_magnitude(call->distance);
  const size_t span = gap + call->len;
  unsigned char* const lower = flush_right ? end - span : start;
  const size_t before = placement_smaller((size_t)(lower - start), placement_line);
  const size_t after = placement_smaller((size_t)(end - lower) - span, placement_line);
  unsigned char* const first = lower - before;
  const size_t size = before + span + after;
  const size_t source_at = before + (call->distance < 0 ? gap : 0);
  const size_t destination_at = before + (call->distance < 0 ? 0 : gap);
  placement_reserve(buffers, size + placement_line);
  call->source_alignment = (uintptr_t)(first + source_at) % placement_line;
  return placement_run(buffers, tried, model, call->len, first,
                       buffers->expected + (uintptr_t)first % placement_line, size, source_at,
                       destination_at, outcome);
}

/* "len 5, source at 3 mod 64, destination at source - 2: the first wrong
   byte is at destination + 1" */
static inline void placement_describe(struct placement call, struct placement_outcome outcome,
                                      char* text, size_t size) {
  const int written =
      snprintf(text, size, "len %lu, source at %lu mod 64, destination at source %c %lu",
               (unsigned long)call.len, (unsigned long)call.source_alignment,
               call.distance < 0 ? '-' : '+', (unsigned long)placement_magnitude(call.distance));
  if (written < 0 || (size_t)written >= size) {
    return;
  }
  if (!outcome.same_bytes) {
    snprintf(text + written, size - (size_t)written,
             ": the first wrong byte is at destination %c %lu",
             outcome.first_difference < 0 ? '-' : '+',
             (unsigned long)placement_magnitude(outcome.first_difference));
  } else if (!outcome.returned_dst) {
    snprintf(text + written, size - (size_t)written, ": returned another pointer");
  }
}

/* Every length at every distance from a source at every alignment from 0 to
   source_alignments - 1. */
struct placement_sweep {
  const uint32_t* lengths;
  size_t length_count;
  const ptrdiff_t* distances;
  size_t distance_count;
  size_t source_alignments;
};

/* Each placement of the sweep, up to the first that fails: 1 when none
   does, else 0 with that placement and its outcome in *failed and
   *outcome. */
static inline int placement_sweep_check(struct placement_buffers* buffers, placement_copy* tried,
                                        placement_copy* model, const struct placement_sweep* sweep,
                                        struct placement* failed,
                                        struct placement_outcome* outcome) {
  size_t l, d, alignment;
  for (l = 0; l < sweep->length_count; ++l) {
    for (d = 0; d < sweep->distance_count; ++d) {
      for (alignment = 0; alignment < sweep->source_alignments; ++alignment) {
        failed->len = sweep->lengths[l];
        failed->source_alignment = alignment;
        failed->distance = sweep->distances[d];
        if (!placement_check(buffers, tried, model, *failed, outcome)) {
          return 0;
        }
      }
    }
  }
  return 1;
}

#endif
