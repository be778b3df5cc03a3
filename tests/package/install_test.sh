#!/usr/bin/env bash
# Installs the build into a fresh PREFIX, checks what lands there and runs the
# installed program; the consumer tests build against this prefix. First, a
# staged install (DESTDIR) taken away again by the uninstall script must
# leave nothing behind.
set -euo pipefail
build_dir=$1
prefix=$2
libdir=$3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

installed_files=(bin/bmove-demo include/bmove.h
  "$libdir"/libbmove.a "$libdir"/libbmove.so "$libdir"/libbmove.so.1
  "$libdir"/pkgconfig/bmove.pc "$libdir"/cmake/bmove/bmoveConfig.cmake
  share/man/man1/bmove-demo.1 share/man/man3/bmove.3 share/doc/bmove/LICENSE)

# Installed into DESTDIR, then uninstalled from the manifest: no file and no
# folder of bmove's own may be left.
stage=$prefix.staged
rm -rf "$stage"
DESTDIR=$stage cmake --install "$build_dir" --prefix "$prefix" >/dev/null
for file in "${installed_files[@]}"; do
  [ -e "$stage$prefix/$file" ] || { echo "not installed into DESTDIR: $file"; exit 1; }
done
DESTDIR=$stage cmake -DMANIFEST="$build_dir/install_manifest.txt" -P "$source_dir/cmake/uninstall.cmake" >/dev/null
left=$(find "$stage$prefix" -mindepth 1 \( ! -type d -o -name "*bmove*" \))
if [ -n "$left" ]; then
  echo "left after uninstalling:"
  echo "$left"
  exit 1
fi
rm -rf "$stage"

rm -rf "$prefix"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
for file in "${installed_files[@]}"; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
# The pkg-config file names the prefix it was installed to, in plain paths.
grep -qx "prefix=$prefix" "$prefix/$libdir/pkgconfig/bmove.pc" || {
  echo "bmove.pc does not name $prefix:"
  cat "$prefix/$libdir/pkgconfig/bmove.pc"
  exit 1
}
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
echo "installed into $prefix, staged and uninstalled without a trace"
