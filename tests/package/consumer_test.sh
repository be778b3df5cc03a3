#!/usr/bin/env bash
# Builds a program against bmove the way its users do, and runs it.
#
#   consumer_test.sh pkg-config            C, the shared library, flags from pkg-config
#   consumer_test.sh archive               C, the static archive alone: no C++ runtime
#   consumer_test.sh cmake                 C++11, find_package(bmove)
#   consumer_test.sh build-tree            the same, bmove_DIR set to the build tree
#   consumer_test.sh build-tree-after-make the same, against the build tree of a plain make
#   consumer_test.sh package               C, against the Debian packages unpacked,
#                                          which are checked as a maintainer would
#                                          (from a git checkout: a release has no
#                                          debian/)
#   consumer_test.sh bundled-subdirectory  C++17, bmove built along with it (add_subdirectory)
#   consumer_test.sh bundled-fetchcontent  C++17, the same through FetchContent from a tarball
#   consumer_test.sh bundled-shared        C++17, add_subdirectory with BUILD_SHARED_LIBS=ON
#
# The tests set BMOVE_SOURCE_DIR, BMOVE_BUILD_DIR, BMOVE_PREFIX (an install
# of the build), BMOVE_LIBDIR (its library directory, relative), BMOVE_WORK
# (a scratch directory), BMOVE_VERSION, CC and CXX; BMOVE_PACKAGES_BUILT,
# when set, is a folder of packages debian/package.sh built from this commit.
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
# linked to the shared library, and runs it; further arguments go to
# pkg-config.
check_through_pkg_config() {
  export PKG_CONFIG_PATH=$1
  shift
  local libdir
  libdir=$(pkg-config "$@" --variable=libdir bmove)
  pkg-config "$@" --static --libs bmove >/dev/null
  # shellcheck disable=SC2046 # the flags are meant to split into words
  "$CC" "${c_flags[@]}" $(pkg-config "$@" --cflags bmove) "$check" $(pkg-config "$@" --libs bmove) \
    -Wl,-rpath,"$libdir" -o app
  readelf -d app | grep -q 'NEEDED.*\[libbmove\.so\.1\]'
  run_check
}

# The Debian packages, built by debian/package.sh into the folder $1 with
# Debian's own compiler, whichever this build uses, and without running the
# unit tests again in the package build (nocheck): this suite runs them.
build_packages() {
  env -u CC -u CXX -u MAKEFLAGS -u MFLAGS -u MAKELEVEL \
    DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}" \
    CMAKE_BUILD_PARALLEL_LEVEL=2 PACKAGE_DIR="$1" bash "$BMOVE_SOURCE_DIR/debian/package.sh" >"$1.log" 2>&1 ||
    { tail -30 "$1.log"; exit 1; }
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
  cmake | build-tree | build-tree-after-make)
    # Against the install, or against a build tree itself (bmove_DIR): the
    # suite's, or one that a plain make built.
    found_through=(-DCMAKE_PREFIX_PATH="$BMOVE_PREFIX")
    [ "$way" = build-tree ] && found_through=(-Dbmove_DIR="$BMOVE_BUILD_DIR")
    if [ "$way" = build-tree-after-make ]; then
      env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C "$BMOVE_SOURCE_DIR" BUILD_DIR="$BMOVE_WORK/build" JOBS=2 \
        >make.log 2>&1 || { tail -30 make.log; exit 1; }
      found_through=(-Dbmove_DIR="$BMOVE_WORK/build")
      mkdir consumer
      cd consumer
    fi
    cmake -S "$BMOVE_SOURCE_DIR/tests/package/consumer" -B . -DCMAKE_CXX_COMPILER="$CXX" \
      "${found_through[@]}" -DBUILD_SHARED_LIBS=ON >/dev/null
    cmake --build . >/dev/null
    readelf -d consumer | grep -q 'NEEDED.*\[libbmove\.so\.1\]'
    if readelf -d consumer_static | grep -q 'NEEDED.*libbmove'; then
      echo "consumer_static needs the shared library"
      exit 1
    fi
    ./consumer && ./consumer_static
    ;;
  package)
    needs dpkg-buildpackage dpkg-dev
    needs dh debhelper
    needs pkg-config pkg-config
    needs git git
    if [ ! -d "$BMOVE_SOURCE_DIR/debian" ]; then
      echo "skipped: no debian/ folder (a source release holds none)"
      exit $skipped
    fi
    if [ -n "${BMOVE_PACKAGES_BUILT:-}" ]; then
      # Built already from this commit (CI's debian/package.sh lint): those are
      # compared with the build below.
      cp -R -- "$BMOVE_PACKAGES_BUILT" "$BMOVE_WORK/package"
    else
      build_packages "$BMOVE_WORK/package"
    fi
    for package in libbmove1 libbmove-dev bmove-demo; do
      dpkg-deb -x package/"$package"_*.deb root
    done
    dpkg-deb -e package/libbmove1_*.deb root/DEBIAN
    pc=$(find root -name bmove.pc)
    grep -qx 'prefix=/usr' "$pc"
    check_through_pkg_config "$PWD/${pc%/*}" --define-variable=prefix="$PWD/root/usr"

    # A program that calls bmove_version needs the version that added it,
    # as the symbols file says.
    mkdir -p debian
    printf 'Source: consumer\n\nPackage: consumer\nArchitecture: any\n' >debian/control
    depends=$(dpkg-shlibdeps -O -S"$PWD/root" app 2>&1)
    echo "$depends"
    grep -q 'libbmove1 (>= 1\.1\.0)' <<<"$depends"

    # That the packaged library needs nothing from the C library, with
    # Debian's flags, its own link in the package build checked.

    # The program has Debian's hardening. Control-flow protection is left
    # out: Debian 12's C library start files do not have it, so no program
    # linked against them can.
    if command -v hardening-check >/dev/null; then
      hardening-check --nocfprotection root/usr/bin/bmove-demo
    else
      echo "hardening not checked: needs hardening-check (apt-get install devscripts)"
    fi

    # Built again in a folder of another name and depth, the packages are
    # the same bytes: no build path in any binary.
    mkdir -p elsewhere/deeper
    build_packages "$BMOVE_WORK/elsewhere/deeper/packages-again"
    for built in package/*.deb package/*.dsc package/*.debian.tar.*; do
      cmp "$built" elsewhere/deeper/packages-again/"${built##*/}"
    done
    echo "built twice, the same packages"
    ;;
  bundled-subdirectory | bundled-fetchcontent | bundled-shared)
    # bundled-shared: add_subdirectory in a project that sets
    # BUILD_SHARED_LIBS, whose install then brings the shared library.
    bundled_dir=bmove
    bundle=(-DBUNDLE=subdirectory -DBMOVE_SOURCE="$BMOVE_SOURCE_DIR")
    expected_includes=-I$BMOVE_SOURCE_DIR/include
    expected_built=./libbmove.a
    expected_installed=./bin/bundled
    if [ "$way" = bundled-fetchcontent ]; then
      # As from the release tarball: the parts of the source tree that a
      # bundled build reads.
      bundled_dir=_deps/bmove-build
      tar -C "$BMOVE_SOURCE_DIR" -czf bmove.tar.gz --transform "s,^,bmove-$BMOVE_VERSION/," \
        CMakeLists.txt LICENSE cmake include src docs
      bundle=(-DBUNDLE=fetchcontent -DBMOVE_URL="$BMOVE_WORK/bmove.tar.gz")
      expected_includes=-I$BMOVE_WORK/_deps/bmove-src/include
    elif [ "$way" = bundled-shared ]; then
      bundle+=(-DBUILD_SHARED_LIBS=ON)
      expected_built=./libbmove.so."$BMOVE_VERSION"
      expected_installed=$(printf '%s\n' ./bin/bundled ./lib/libbmove.so.1 ./lib/libbmove.so."$BMOVE_VERSION")
    fi
    cmake -S "$BMOVE_SOURCE_DIR/tests/package/bundled" -B . -DCMAKE_CXX_COMPILER="$CXX" \
      "${bundle[@]}" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >configure.log 2>&1 || { cat configure.log; exit 1; }
    if grep -A5 "CMake Warning" configure.log; then
      echo "bundling bmove brings CMake warnings"
      exit 1
    fi
    cmake --build . >/dev/null
    [ "$(./bundled)" = copied ]
    # Only the library was built, and the consumer sees its header's folder
    # alone.
    built=$(cd "$bundled_dir" && find . -path ./CMakeFiles -prune -o -type f \
      \( -name '*.a' -o -name '*.so*' -o -perm -u+x \) -print)
    if [ "$built" != "$expected_built" ]; then
      echo "bundled, bmove built more than its $expected_built:"
      echo "$built"
      exit 1
    fi
    includes=$(grep -o '"command": "[^"]*bundled\.cpp"' compile_commands.json |
      grep -oE -- '-(I|isystem) ?[^ ]+' || true)
    if [ "$includes" != "$expected_includes" ]; then
      echo "the consumer's include path is not bmove's include/ alone: $includes"
      exit 1
    fi
    # Installing the consumer installs nothing of bmove's but, when it is
    # shared, the library its program needs to start.
    cmake --install . --prefix "$BMOVE_WORK/prefix" >/dev/null
    installed=$(cd "$BMOVE_WORK/prefix" && find . ! -type d | sort)
    if [ "$installed" != "$expected_installed" ]; then
      echo "installing the consumer installed other than:"
      echo "$expected_installed"
      echo "but:"
      echo "$installed"
      exit 1
    fi
    [ "$(LD_LIBRARY_PATH="$BMOVE_WORK/prefix/lib" "$BMOVE_WORK/prefix/bin/bundled")" = copied ]
    echo "bmove bundled: the library alone built, nothing of it installed but what the program needs"
    ;;
  *)
    echo "unknown way: $way" >&2
    exit 2
    ;;
esac
