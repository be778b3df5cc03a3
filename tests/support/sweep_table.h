#ifndef BMOVE_TESTS_SWEEP_TABLE_H
#define BMOVE_TESTS_SWEEP_TABLE_H

/* The placements the C checks of the library sweep (tests/musl,
   tests/msan, tests/package and its consumer), one table for all of them,
   each linking bmove its own way. C99 that compiles as C++ too, header only;
   a check that uses one of them marks the others unused. */

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define SWEEP_TABLE __attribute__((unused)) static const
#else
#define SWEEP_TABLE static const
#endif

/* Lengths at and around each width where a copy changes its shape: the
   short moves, a block, the long loop's group, and a few blocks. */
SWEEP_TABLE uint32_t sweep_lengths[] = {0,   1,   2,   3,   4,   5,    6,    7,    8,    15,
                                        16,  17,  31,  32,  33,  63,   64,   65,   100,  127,
                                        128, 129, 255, 256, 257, 258,  259,  260,  511,  512,
                                        513, 599, 600, 601, 767, 1000, 1023, 1024, 1025, 4099};

/* Lengths that reach the band of rep movsb whatever the first-level data
   cache (from at most 128 KiB), and some that stop short of it. */
SWEEP_TABLE uint32_t sweep_long_lengths[] = {5000, 65536, 70000, 140000, 300u << 10};

/* Destination minus source, either way: each residue mod 4 near the
   source, a line and a block or two on; the shorter lengths lie apart at
   them, the longer overlap. */
SWEEP_TABLE ptrdiff_t sweep_distances[] = {0,    1,   -1,   2,   -2,   3,   -3,   4,   -4,  5,
                                           -5,   7,   -7,   16,  -16,  31,  -31,  64,  -64, 255,
                                           -255, 256, -256, 257, -257, 300, -300, 513, -513};

/* Past the longest of sweep_lengths either way, at each residue mod 4: every
   length apart. */
SWEEP_TABLE ptrdiff_t sweep_apart_distances[] = {4160, -4160, 4161, -4161,
                                                 4162, -4162, 4163, -4163};

#define SWEEP_COUNT(table) (sizeof(table) / sizeof((table)[0]))

#endif
