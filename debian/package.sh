#!/usr/bin/env bash
# The Debian packages of the last commit, built as Debian builds them, and
# checked:
#
#   debian/package.sh [build]  the source package and libbmove1, libbmove-dev,
#                              bmove-demo (with their -dbgsym packages)
#   debian/package.sh lint     built afresh, then lintian on them (any error or
#                              warning fails) and blhc on the build's log
#   debian/package.sh test     their autopkgtest, installing them on this
#                              machine: root, on one you can throw away
#
# The release tarball (make dist) becomes the orig tarball, is unpacked with
# the commit's debian/ beside it, and dpkg-buildpackage builds it, in a
# folder of the script's own under TMPDIR, removed afterwards. The results
# and the build's log are copied into PACKAGE_DIR (build-package), beside
# whatever is there. From the environment: PACKAGE_DIR,
# CMAKE_BUILD_PARALLEL_LEVEL (the jobs), DEB_BUILD_OPTIONS. It needs the
# tools cmake/requirements.txt lists for the packages, which `make package`
# installs first.
set -euo pipefail
action=${1:-build}
package_dir=$(realpath -m -- "${PACKAGE_DIR:-build-package}")
cd "$(dirname "$0")/.."
fail() {
  echo "package.sh: $*" >&2
  exit 1
}

[ -f debian/changelog ] || fail "no debian/ folder: the packages are built from a git checkout, not a release"
[ -e .git ] || fail "not a git checkout: the packages are built from the last commit of one"
case $action in
  build | lint) ;;
  test)
    [ "$(id -u)" = 0 ] || fail "test installs the packages on this machine: run it as root, on one you can throw away"
    ;;
  *) fail "no action $action: build, lint or test" ;;
esac

# Named as dpkg-buildpackage names them, from the commit's changelog.
packaged=$(git show HEAD:debian/changelog | dpkg-parsechangelog -l- -S Version)
version=${packaged%-*}
changes=$package_dir/bmove_${packaged}_$(dpkg --print-architecture).changes
log=$package_dir/bmove_${version}_build.log

build() {
  local tmp=${TMPDIR:-/tmp}
  # debhelper hands paths to make, which would expand a '$' in them.
  [[ $tmp == *[!A-Za-z0-9/._+-]* ]] && tmp=/tmp
  work=$(mktemp -d "$tmp/bmove-package.XXXXXX")
  trap 'rm -rf -- "$work"' EXIT
  local tarball
  tarball=$(env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make --no-print-directory dist DIST_DIR="$work" | tail -n 1)
  [ "$tarball" = "$work/bmove-$version.tar.gz" ] ||
    fail "debian/changelog packages $packaged, the release is ${tarball##*/}: add a changelog entry"
  mv -- "$tarball" "$work/bmove_$version.orig.tar.gz"
  tar -xzf "$work/bmove_$version.orig.tar.gz" -C "$work"
  # debian/ is kept out of the release: taken from the commit's tree itself.
  git archive --format=tar --prefix=debian/ HEAD:debian | tar -xf - -C "$work/bmove-$version"
  mkdir -p -- "$package_dir"
  echo "dpkg-buildpackage -us -uc in $work, its log in $log"
  # A line at each step of debhelper's: the build takes minutes.
  if ! (cd "$work/bmove-$version" && dpkg-buildpackage -us -uc -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}") 2>&1 |
    tee -- "$work/build.log" | sed -u -n 's/^   \(dh_[a-z0-9_]*\).*/  \1/p'; then
    cp -- "$work/build.log" "$log"
    tail -n 60 -- "$log"
    fail "the package build failed: its log is $log"
  fi
  mv -- "$work/build.log" "$log"
  local file
  for file in "$work"/*; do
    [ ! -f "$file" ] || { cp -- "$file" "$package_dir/" && echo "$package_dir/${file##*/}"; }
  done
}

case $action in
  build) build ;;
  lint)
    build
    # An unreleased tree is no fault.
    lintian --fail-on error,warning --display-info --suppress-tags unreleased-changes "$changes"
    blhc --debian --all "$log"
    ;;
  test)
    installed() {
      dpkg-query -W -f '${Package} ${Status}\n' libbmove1 libbmove-dev bmove-demo 2>/dev/null |
        awk '/ installed$/ { print $1 }'
    }
    [ -z "$(installed)" ] || fail "bmove's packages are installed on this machine already: autopkgtest would replace them"
    [ -f "$changes" ] || build
    status=0
    autopkgtest "$changes" -- null || status=$?
    # shellcheck disable=SC2046
    [ -z "$(installed)" ] || dpkg --purge -- $(installed) >/dev/null
    exit "$status"
    ;;
esac
