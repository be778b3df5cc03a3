#!/usr/bin/env bash
# The build installed into a scratch prefix, component by component (which
# leaves the build's own install_manifest.txt, that of a user's install, as
# it is), as the consumer tests build against it: every file in its place,
# the pkg-config file naming the prefix, the program running from there.
#
#   install_test.sh BUILD_DIR PREFIX LIBDIR
set -euo pipefail
build_dir=$1
prefix=$2
libdir=$3

rm -rf "$prefix"
for component in runtime dev demo; do
  cmake --install "$build_dir" --prefix "$prefix" --component "$component" >/dev/null
done
for file in bin/bmove-demo include/bmove.h \
  "$libdir"/libbmove.a "$libdir"/libbmove.so "$libdir"/libbmove.so.1 \
  "$libdir"/pkgconfig/bmove.pc "$libdir"/cmake/bmove/bmoveConfig.cmake \
  share/man/man1/bmove-demo.1 share/man/man3/bmove.3 share/doc/bmove/LICENSE; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
# The pkg-config file names the prefix it was installed to, in plain paths.
grep -qx "prefix=$prefix" "$prefix/$libdir/pkgconfig/bmove.pc" ||
  { echo "bmove.pc does not name $prefix: $(cat "$prefix/$libdir/pkgconfig/bmove.pc")"; exit 1; }
# The program runs from the prefix: linked to the shared library, through
# its path relative to itself; built for a system prefix (the Debian
# packages' /usr) it has none, and the loader is told where this prefix
# keeps the library.
program=$prefix/bin/bmove-demo
loader_path=()
if readelf -d "$program" | grep -q 'NEEDED.*libbmove' && ! readelf -d "$program" | grep -q RUNPATH; then
  loader_path=(env LD_LIBRARY_PATH="$prefix/$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}")
fi
[ "$("${loader_path[@]}" "$program" 3)" = "$(printf '   0    1    2 \n   x    x    x ')" ]
echo "installed into $prefix"
