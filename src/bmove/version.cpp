// The version of the library a program runs with, which may be later than
// the header it was built with.

#include "bmove.h"

#include "units.h"

BMOVE_UNINSTRUMENTED unsigned bmove_version(void) { return BMOVE_VERSION_NUMBER; }
