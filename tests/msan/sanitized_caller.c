/* A C program calling bmove, built with a sanitizer that needs every object
   instrumented (MemorySanitizer): copies short and long, apart and with the
   destination below an overlapping source, each checked byte by byte. Its
   first call chooses the variant, which it prints. */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bmove.h"
#include "bmove/variant.h"

/* Long enough for the string move's band whatever the first-level cache. */
#define LONGEST (300u << 10)

static unsigned char pattern(size_t i) { return (unsigned char)(i * 7 + 3); }

/* Copies len bytes between fresh, uninitialised buffers (the source filled
   first) and checks every destination byte. */
static int copies_apart(uint32_t len, size_t dst_offset, size_t src_offset) {
  unsigned char* src = malloc(len + src_offset + 1);
  unsigned char* dst = malloc(len + dst_offset + 1);
  size_t i;
  int wrong = 0;
  if (src == NULL || dst == NULL) {
    return 1;
  }
  for (i = 0; i < len; ++i) {
    src[src_offset + i] = pattern(i);
  }
  if (bmove(dst + dst_offset, src + src_offset, len) != dst + dst_offset) {
    wrong = 1;
  }
  for (i = 0; i < len; ++i) {
    wrong |= dst[dst_offset + i] != pattern(i);
  }
  free(src);
  free(dst);
  return wrong;
}

/* Copies len bytes to distance bytes below an overlapping source. */
static int copies_down(uint32_t len, size_t distance) {
  unsigned char* buffer = malloc(len + distance);
  size_t i;
  int wrong = 0;
  if (buffer == NULL) {
    return 1;
  }
  for (i = 0; i < len + distance; ++i) {
    buffer[i] = pattern(i);
  }
  bmove(buffer, buffer + distance, len);
  for (i = 0; i < len; ++i) {
    wrong |= buffer[i] != pattern(i + distance);
  }
  free(buffer);
  return wrong;
}

int main(void) {
  static const uint32_t lengths[] = {0, 1, 3, 16, 100, 255, 256, 257, 1000, 4099, 65536, LONGEST};
  size_t n;
  size_t offset;
  int failures = 0;
  for (n = 0; n < sizeof lengths / sizeof lengths[0]; ++n) {
    for (offset = 0; offset < 4; ++offset) {
      failures += copies_apart(lengths[n], offset, 3 - offset);
    }
    failures += copies_down(lengths[n], 1);
    failures += copies_down(lengths[n], 300);
  }
  printf("bmove's %s variant: %d wrong copies\n", bmove_variant_name(), failures);
  return failures == 0 ? 0 : 1;
}
