// A program that builds bmove along with itself: bmove::bmove gives it the
// public header and none of the library's or the program's own headers.
#include <bmove.h>

#include <cstdio>

#if __has_include("bmove/reference.h") || __has_include("reference.h")
#error "the library's own headers are on the include path"
#endif
#if __has_include("demo/count.h") || __has_include("count.h")
#error "the program's headers are on the include path"
#endif

int main() {
  const char src[] = "copied";
  char dst[sizeof src] = {};
  bmove(dst, src, sizeof src);
  std::puts(dst);
  return 0;
}
