#!/usr/bin/env bash
# The Debian packages, as `make package` builds them (a stand-in for the
# package steps, which their own script replaces):
#
#   debian/package.sh          the source package and libbmove1, libbmove-dev
#                              and bmove-demo (with their -dbgsym packages),
#                              built as Debian builds them, in build-package,
#                              and copied to PACKAGE_DIR when it is given
#   debian/package.sh lint     the same, then lintian on them (any error or
#                              warning fails) and blhc on the build's log
#   debian/package.sh test     their autopkgtest, on this machine (root, on
#                              one you can throw away: it installs them)
#
# The release tarball (make dist) is the orig tarball, debian/ from the same
# commit beside it: uncommitted changes are left out. The build's log lands
# beside the packages and is printed only when the build fails.
set -euo pipefail
cd "$(dirname "$0")/.."
step=${1:-build}
dir=build-package
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
version=$(git show HEAD:include/bmove.h | sed -n 's/^#define BMOVE_VERSION_[A-Z]* \([0-9]*\)$/\1/p' | paste -sd.)
log=$dir/bmove_${version}_build.log
packages=(libbmove1 libbmove-dev bmove-demo)
fail() {
  echo "make: $*" >&2
  exit 1
}

build() {
  local packaged
  packaged=$(git show HEAD:debian/changelog | dpkg-parsechangelog -l- -S Version)
  [ "${packaged%-*}" = "$version" ] ||
    fail "debian/changelog packages $packaged, bmove.h is $version: add a changelog entry"
  rm -rf -- "$dir"
  make dist DIST_DIR="$dir" >/dev/null
  mv -- "$dir/bmove-$version.tar.gz" "$dir/bmove_$version.orig.tar.gz"
  tar -xzf "$dir/bmove_$version.orig.tar.gz" -C "$dir"
  # debian/ is kept out of the release: taken from the commit's tree itself.
  git archive --format=tar --prefix=debian/ HEAD:debian | tar -xf - -C "$dir/bmove-$version"
  log=$(realpath -m -- "$log")
  # A line at each step of debhelper's: the build takes minutes.
  echo "dpkg-buildpackage -us -uc, its log in $log"
  (cd "$dir/bmove-$version" && dpkg-buildpackage -us -uc "-j$jobs") 2>&1 | tee -- "$log" |
    sed -u -n 's/^   \(dh_[a-z_]*\).*/  \1/p' ||
    { tail -n 60 -- "$log"; fail "the package build failed: its log is $log"; }
  ls -- "$dir"/*.dsc "$dir"/*.deb "$dir"/*.changes
  if [ -n "${PACKAGE_DIR:-}" ]; then
    mkdir -p -- "$PACKAGE_DIR"
    find "$dir" -maxdepth 1 -type f -exec cp -t "$PACKAGE_DIR" -- {} +
  fi
}

case $step in
  build) build ;;
  lint)
    build
    # An unreleased tree is no fault.
    lintian --fail-on error,warning --display-info --suppress-tags unreleased-changes "$dir"/*.changes
    blhc --debian --all "$log"
    ;;
  test)
    [ "$(id -u)" = 0 ] || fail "the package test installs the packages on this machine: run it as root, on one you can throw away"
    if dpkg-query -W -f '${Status}\n' "${packages[@]}" 2>/dev/null | grep -q ' installed$'; then
      fail "bmove's packages are installed on this machine already: autopkgtest would replace them"
    fi
    ls -- "$dir"/*.changes >/dev/null 2>&1 || build
    rm -rf -- "$dir/autopkgtest"
    status=0
    autopkgtest --output-dir "$dir/autopkgtest" "$dir"/*.changes -- null || status=$?
    installed=$(dpkg-query -W -f '${Package} ${Status}\n' "${packages[@]}" 2>/dev/null | awk '/ installed$/ { print $1 }')
    [ -z "$installed" ] || dpkg --purge -- $installed >/dev/null
    exit $status
    ;;
  *) fail "usage: debian/package.sh [lint|test]" ;;
esac
