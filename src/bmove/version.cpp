// The version of the library a program runs with, which may be later than
// the header it was built with.

#include "bmove.h"

unsigned bmove_version(void) { return BMOVE_VERSION_NUMBER; }
