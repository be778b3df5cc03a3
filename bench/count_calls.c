/* One copy made CALLS times, for bench/count_aarch64.py to count the
   instructions a copy executes under an emulator (a run with two calls less
   a run with one: the second call, warm, with its call and the loop step
   around it):

     count_calls FUNCTION CALLS LEN DISTANCE

   FUNCTION is bmove, memmove (the C library's) or none (a function that only
   returns, for the cost of the call around the copy). DISTANCE is "apart"
   (source and destination each at the start of a page, far apart) or the
   destination's distance above an overlapping source, the source at the
   start of a page. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include "bmove.h"

typedef void* move_function(void* dst, const void* src, size_t len);

static __attribute__((noinline)) void* move_none(void* dst, const void* src, size_t len) {
  (void)src;
  (void)len;
  return dst;
}

static int fail(const char* message) {
  fprintf(stderr, "count_calls: %s\n", message);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    return fail("usage: count_calls bmove|memmove|none CALLS LEN apart|DISTANCE");
  }
  /* Called through pointers the compiler cannot see through: each call is
     the function's own entry, bmove's and memmove's alike. */
  void* (*volatile by_bmove)(void*, const void*, uint32_t) = bmove;
  move_function* volatile by_move = NULL;
  const int use_bmove = strcmp(argv[1], "bmove") == 0;
  if (strcmp(argv[1], "memmove") == 0) {
    by_move = memmove;
  } else if (strcmp(argv[1], "none") == 0) {
    by_move = move_none;
  } else if (!use_bmove) {
    return fail("the function is bmove, memmove or none");
  }
  const long calls = atol(argv[2]);
  const size_t len = (size_t)atol(argv[3]);
  const int apart = strcmp(argv[4], "apart") == 0;
  const size_t distance = apart ? 0 : (size_t)atol(argv[4]);
  const size_t page = 4096;
  const size_t span = (len + distance + page - 1) / page * page + page;
  unsigned char* const memory =
      mmap(NULL, 2 * span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    return fail("no memory for the ranges");
  }
  for (size_t i = 0; i < 2 * span; ++i) {
    memory[i] = (unsigned char)(i * 7 + 3);
  }
  unsigned char* const src = memory;
  unsigned char* const dst = apart ? memory + span : memory + distance;
  for (long i = 0; i < calls; ++i) {
    if (use_bmove) {
      by_bmove(dst, src, (uint32_t)len);
    } else {
      by_move(dst, src, len);
    }
  }
  return 0;
}
