#!/usr/bin/env bash
# Installs the build into a fresh PREFIX, checks what lands there and runs the
# installed program; the consumer tests build against this prefix. First the
# uninstall: a staged install (DESTDIR) is taken away only by an uninstall
# for that DESTDIR and prefix, never by one for another destination, and an
# uninstall leaves a file changed since the install; an install does not
# overwrite files it did not put there.
set -euo pipefail
build_dir=$1
prefix=$2
libdir=$3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

installed_files=(bin/bmove-demo include/bmove.h
  "$libdir"/libbmove.a "$libdir"/libbmove.so "$libdir"/libbmove.so.1
  "$libdir"/pkgconfig/bmove.pc "$libdir"/cmake/bmove/bmoveConfig.cmake
  share/man/man1/bmove-demo.1 share/man/man3/bmove.3 share/doc/bmove/LICENSE)

# The files below $1, each with its checksum, or the target of a link.
snapshot() {
  (cd "$1" && find . ! -type d -print0 | sort -z | xargs -0 -r sh -c \
    'for f; do if [ -L "$f" ]; then echo "$f -> $(readlink "$f")"; else sha256sum "$f"; fi; done' sh)
}

# make uninstall with the given PREFIX and DESTDIR: fails when it does not
# exit with the expected status.
uninstall() {
  local expected=$1 status=0
  shift
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C "$source_dir" uninstall BUILD_DIR="$build_dir" "$@" \
    >"$work/uninstall.log" 2>&1 || status=$?
  if [ "$status" != "$expected" ]; then
    echo "make uninstall $* exited with $status, not $expected:"
    cat "$work/uninstall.log"
    exit 1
  fi
}

work=$prefix.work
stage=$work/stage
rm -rf "$work"
mkdir -p "$work"
# The install of an earlier run goes, and its record with it.
cmake -DRECORDS="$build_dir/install-records" -DPREFIX="$prefix" -P "$source_dir/cmake/uninstall.cmake" \
  >/dev/null 2>&1 || true
rm -rf "$prefix"

# Staged for PREFIX, and the same files put at PREFIX by someone else (as a
# Debian package of this version would): no uninstall but the staged one's
# may touch either.
DESTDIR=$stage cmake --install "$build_dir" --prefix "$prefix" >/dev/null
for file in "${installed_files[@]}"; do
  [ -e "$stage$prefix/$file" ] || { echo "not installed into DESTDIR: $file"; exit 1; }
done
mkdir -p "$prefix"
cp -a "$stage$prefix/." "$prefix/"
before_stage=$(snapshot "$stage")
before_live=$(snapshot "$prefix")
uninstall 2 PREFIX="$prefix"
grep -q "no record of an install to PREFIX=$prefix" "$work/uninstall.log"
grep -q "PREFIX=$prefix DESTDIR=$stage" "$work/uninstall.log"
uninstall 2 PREFIX=/usr/local
[ "$(snapshot "$stage")" = "$before_stage" ] || { echo "a bare uninstall touched the staged files"; exit 1; }
[ "$(snapshot "$prefix")" = "$before_live" ] || { echo "a bare uninstall touched files it did not install"; exit 1; }

# Nor does an install overwrite them.
if cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1; then
  echo "installed over files that no install from this build put there"
  exit 1
fi
grep -q "Not installing" "$work/install.log"
[ "$(snapshot "$prefix")" = "$before_live" ] || { echo "a refused install changed files"; exit 1; }

# The staged install's own uninstall leaves nothing of bmove's.
uninstall 0 PREFIX="$prefix" DESTDIR="$stage"
left=$(find "$stage$prefix" -mindepth 1 \( ! -type d -o -name "*bmove*" \))
if [ -n "$left" ]; then
  echo "left after uninstalling:"
  echo "$left"
  exit 1
fi
[ "$(snapshot "$prefix")" = "$before_live" ] || { echo "the staged uninstall touched the live files"; exit 1; }

# A file changed since the install stays; the rest goes.
changed=$work/changed
cmake --install "$build_dir" --prefix "$changed" >/dev/null
echo "/* a local change */" >>"$changed/include/bmove.h"
uninstall 0 PREFIX="$changed"
grep -q "Left $changed/include/bmove.h: it has changed since it was installed" "$work/uninstall.log"
[ "$(find "$changed" ! -type d)" = "$changed/include/bmove.h" ] || {
  echo "the uninstall left more, or less, than the changed header:"
  find "$changed" ! -type d
  exit 1
}
rm -rf "$work"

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
echo "installed into $prefix; staged, uninstalled only by its own uninstall"
