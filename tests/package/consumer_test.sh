#!/usr/bin/env bash
# Builds a program against bmove the way its users do, and runs it.
#
#   consumer_test.sh pkg-config  C, the shared library, flags from pkg-config
#   consumer_test.sh archive     C, the static archive alone: no C++ runtime
#   consumer_test.sh cmake       C++11, find_package(bmove)
#   consumer_test.sh package     C, against the Debian packages unpacked
#   consumer_test.sh bundled     C++17, bmove built along with it (add_subdirectory)
#
# The tests set BMOVE_SOURCE_DIR, BMOVE_BUILD_DIR, BMOVE_PREFIX (an install
# of the build), BMOVE_LIBDIR (its library directory, relative), BMOVE_WORK
# (a scratch directory), BMOVE_VERSION, CC and CXX.
set -euo pipefail
way=$1
skipped=77
check=$BMOVE_SOURCE_DIR/tests/package/consumer/copy_check.c
c_flags=(-std=c99 -Wall -Wextra -Wpedantic -Werror)
rm -rf "$BMOVE_WORK"
mkdir -p "$BMOVE_WORK"
cd "$BMOVE_WORK"

# Runs the C check built as ./app.
run_check() {
  local output
  output=$(./app)
  echo "$output"
  [ "$output" = "bmove $BMOVE_VERSION: every copy exact" ]
}

needs() {
  command -v "$1" >/dev/null || { echo "skipped: needs $1 (apt-get install $2)"; exit $skipped; }
}

# Builds the C check with the flags pkg-config gives for the bmove.pc in $1,
# linked to the shared library, and runs it.
check_through_pkg_config() {
  export PKG_CONFIG_PATH=$1
  local libdir
  libdir=$(pkg-config --variable=libdir bmove)
  pkg-config --static --libs bmove >/dev/null
  # shellcheck disable=SC2046 # the flags are meant to split into words
  "$CC" "${c_flags[@]}" $(pkg-config --cflags bmove) "$check" $(pkg-config --libs bmove) \
    -Wl,-rpath,"$libdir" -o app
  readelf -d app | grep -q 'NEEDED.*\[libbmove\.so\.1\]'
  run_check
}

case $way in
  pkg-config)
    needs pkg-config pkg-config
    check_through_pkg_config "$BMOVE_PREFIX/$BMOVE_LIBDIR/pkgconfig"
    ;;
  archive)
    "$CC" "${c_flags[@]}" -I"$BMOVE_PREFIX/include" "$check" \
      "$BMOVE_PREFIX/$BMOVE_LIBDIR/libbmove.a" -o app
    run_check
    ;;
  cmake)
    cmake -S "$BMOVE_SOURCE_DIR/tests/package/consumer" -B . -DCMAKE_CXX_COMPILER="$CXX" \
      -DCMAKE_PREFIX_PATH="$BMOVE_PREFIX" -DBUILD_SHARED_LIBS=ON >/dev/null
    cmake --build . >/dev/null
    readelf -d consumer | grep -q 'NEEDED.*\[libbmove\.so\.1\]'
    if readelf -d consumer_static | grep -q 'NEEDED.*libbmove'; then
      echo "consumer_static needs the shared library"
      exit 1
    fi
    ./consumer && ./consumer_static
    ;;
  package)
    needs dpkg-deb dpkg
    needs dpkg-shlibdeps dpkg-dev
    needs file file
    needs pkg-config pkg-config
    (cd "$BMOVE_BUILD_DIR" && cpack -G DEB -B "$BMOVE_WORK/debs" >/dev/null)
    for package in libbmove1 libbmove-dev bmove-demo; do
      dpkg-deb -x debs/"$package"_*.deb root
    done
    pc=$(find root -name bmove.pc)
    check_through_pkg_config "$PWD/${pc%/*}"
    ;;
  bundled)
    cmake -S "$BMOVE_SOURCE_DIR/tests/package/bundled" -B . -DCMAKE_CXX_COMPILER="$CXX" \
      -DBMOVE_SOURCE_DIR="$BMOVE_SOURCE_DIR" >/dev/null
    cmake --build . >/dev/null
    [ "$(./bundled)" = copied ]
    ;;
  *)
    echo "unknown way: $way" >&2
    exit 2
    ;;
esac
