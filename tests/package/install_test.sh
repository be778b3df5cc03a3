#!/usr/bin/env bash
# Installs the build into a fresh PREFIX, checks what lands there and runs the
# installed program. The consumer tests build against this prefix.
set -euo pipefail
build_dir=$1
prefix=$2
libdir=$3

rm -rf "$prefix"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
for file in bin/bmove-demo include/bmove.h \
            "$libdir"/libbmove.a "$libdir"/libbmove.so "$libdir"/libbmove.so.1 \
            "$libdir"/pkgconfig/bmove.pc "$libdir"/cmake/bmove/bmoveConfig.cmake \
            share/man/man1/bmove-demo.1 share/man/man3/bmove.3 share/doc/bmove/LICENSE; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
[ "$("$prefix/bin/bmove-demo" 3)" = "$(printf '   0    1    2 \n   x    x    x ')" ]
echo "installed into $prefix"
