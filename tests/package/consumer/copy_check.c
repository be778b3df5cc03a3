/* A C program that uses bmove: copies at every pairing of destination and
   source address mod 4, for lengths around one block, and checks each copy
   and the bytes around it. */

#include <bmove.h>
#include <stdio.h>

#if !defined(BMOVE_VERSION_MAJOR) || !defined(BMOVE_VERSION_MINOR) || \
    !defined(BMOVE_VERSION_PATCH) || !defined(BMOVE_VERSION_NUMBER)
#error "bmove.h defines no version"
#endif

enum { longest = 1000, margin = 8, buffer_size = longest + 2 * margin };

static const uint32_t lengths[] = {0, 1, 255, 256, 257, longest};

static int copies_exactly(unsigned dst_offset, unsigned src_offset, uint32_t length) {
  unsigned char src[buffer_size];
  unsigned char dst[buffer_size];
  unsigned char* const to = dst + margin + dst_offset;
  const unsigned char* const from = src + margin + src_offset;
  size_t i;
  for (i = 0; i < buffer_size; ++i) {
    src[i] = (unsigned char)(i * 7 + 1);
    dst[i] = 0;
  }
  if (bmove(to, from, length) != to) {
    return 0;
  }
  for (i = 0; i < buffer_size; ++i) {
    const size_t start = (size_t)(to - dst);
    const int inside = i >= start && i - start < length;
    if (dst[i] != (inside ? from[i - start] : 0)) {
      return 0;
    }
  }
  return 1;
}

int main(void) {
  unsigned dst_offset, src_offset;
  size_t i;
  if (bmove_version() != BMOVE_VERSION_NUMBER) {
    printf("the library is version %u, its header %d\n", bmove_version(), BMOVE_VERSION_NUMBER);
    return 1;
  }
  for (dst_offset = 0; dst_offset < 4; ++dst_offset) {
    for (src_offset = 0; src_offset < 4; ++src_offset) {
      for (i = 0; i < sizeof lengths / sizeof lengths[0]; ++i) {
        if (!copies_exactly(dst_offset, src_offset, lengths[i])) {
          printf("wrong copy: destination +%u, source +%u, %lu bytes\n", dst_offset, src_offset,
                 (unsigned long)lengths[i]);
          return 1;
        }
      }
    }
  }
  printf("bmove %d.%d.%d: every copy exact\n", BMOVE_VERSION_MAJOR, BMOVE_VERSION_MINOR,
         BMOVE_VERSION_PATCH);
  return 0;
}
