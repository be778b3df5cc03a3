#!/usr/bin/env bash
# Installs and uninstalls as users do, and checks that neither touches what
# it did not put there.
#
#   install_test.sh prefix BUILD_DIR PREFIX LIBDIR
#     The build itself: a staged install (DESTDIR) is taken away only by an
#     uninstall for that DESTDIR and prefix; an install does not overwrite
#     files it did not put there; an uninstall leaves a file changed since.
#     Then an install into PREFIX, which the consumer tests build against.
#   install_test.sh reruns SOURCE_DIR WORK_DIR
#     A copy of the sources, built in WORK_DIR, installed and uninstalled
#     into awkward paths, again and again, by parts, after an edit, after a
#     failure, with a tampered record and a folder turned into a symlink.
set -euo pipefail

# The files below each of $@, each with its checksum, the target of a link,
# or a trailing slash for a folder: a tree before and after must match.
snapshot() {
  local root
  for root; do
    [ -e "$root" ] || [ -L "$root" ] || { echo "$root: absent"; continue; }
    (cd "$root" && find . -mindepth 1 -print0 | sort -z | xargs -0 -r sh -c '
      for f; do
        if [ -L "$f" ]; then echo "$f -> $(readlink "$f")"
        elif [ -d "$f" ]; then echo "$f/"
        else sha256sum "$f"; fi
      done' sh)
  done
}

fail() {
  echo "$*"
  [ -z "${log:-}" ] || { echo "--- output:"; cat "$log"; }
  exit 1
}

# expect STATUS COMMAND...: runs COMMAND, its output in $log, and fails
# when it does not exit with STATUS ("nonzero" for any failure).
expect() {
  local expected=$1 status=0
  shift
  "$@" >"$log" 2>"$log.err" || status=$?
  cat "$log.err" >>"$log"
  if [ "$expected" = nonzero ] && [ "$status" != 0 ]; then return; fi
  [ "$status" = "$expected" ] || fail "$* exited with $status, not $expected"
}

# What make prints on stderr beside the tool's own lines.
tool_lines() { grep -v '^make: \*\*\*' "$log.err" || true; }

# make in the source tree $source (the caller's or the copy), without the
# jobserver of a make that runs this test.
run_make() {
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C "$source" "$@"
}

prefix_mode() {
  local build_dir=$1 prefix=$2 libdir=$3
  source=$(cd "$(dirname "$0")/../.." && pwd)
  local installed_files=(bin/bmove-demo include/bmove.h
    "$libdir"/libbmove.a "$libdir"/libbmove.so "$libdir"/libbmove.so.1
    "$libdir"/pkgconfig/bmove.pc "$libdir"/cmake/bmove/bmoveConfig.cmake
    share/man/man1/bmove-demo.1 share/man/man3/bmove.3 share/doc/bmove/LICENSE)
  local work=$prefix.work
  local stage=$work/stage
  log=$work/log
  rm -rf "$work"
  mkdir -p "$work"
  # The install of an earlier run goes, and its record with it.
  cmake -DRECORD="$build_dir/install-record.txt" -DPREFIX="$prefix" -P "$source/cmake/uninstall.cmake" \
    >/dev/null 2>&1 || true
  rm -rf "$prefix"

  # Staged for PREFIX, and the same files put at PREFIX by someone else (as
  # a Debian package of this version would): no uninstall but the staged
  # one's may touch either.
  DESTDIR=$stage cmake --install "$build_dir" --prefix "$prefix" >/dev/null
  local file
  for file in "${installed_files[@]}"; do
    [ -e "$stage$prefix/$file" ] || fail "not installed into DESTDIR: $file"
  done
  mkdir -p "$prefix"
  cp -a "$stage$prefix/." "$prefix/"
  local before_stage before_live
  before_stage=$(snapshot "$stage")
  before_live=$(snapshot "$prefix")
  expect 2 run_make uninstall BUILD_DIR="$build_dir" PREFIX="$prefix"
  [ "$(tool_lines)" = "bmove: nothing to uninstall: this build has no record of an install to PREFIX=$prefix; it installed to PREFIX=$prefix DESTDIR=$stage" ] ||
    fail "a bare uninstall did not say in one line where the build installed to"
  expect 2 run_make uninstall BUILD_DIR="$build_dir" PREFIX=/usr/local
  [ "$(snapshot "$stage")" = "$before_stage" ] || fail "a bare uninstall touched the staged files"
  [ "$(snapshot "$prefix")" = "$before_live" ] || fail "a bare uninstall touched files it did not install"

  # Nor does an install overwrite them.
  expect nonzero cmake --install "$build_dir" --prefix "$prefix"
  grep -q "not installing" "$log" || fail "the refused install did not say why"
  [ "$(snapshot "$prefix")" = "$before_live" ] || fail "a refused install changed files"

  # The staged install's own uninstall leaves nothing of bmove's.
  expect 0 run_make uninstall BUILD_DIR="$build_dir" PREFIX="$prefix" DESTDIR="$stage"
  local left
  left=$(find "$stage" -mindepth 1)
  [ -z "$left" ] || fail "left after uninstalling: $left"
  [ "$(snapshot "$prefix")" = "$before_live" ] || fail "the staged uninstall touched the live files"

  # A file changed since the install stays, with a message; the rest goes.
  local changed=$work/changed
  cmake --install "$build_dir" --prefix "$changed" >/dev/null
  echo "/* a local change */" >>"$changed/include/bmove.h"
  expect 0 run_make uninstall BUILD_DIR="$build_dir" PREFIX="$changed"
  grep -q "left $changed/include/bmove.h: it has changed since it was installed" "$log" ||
    fail "the uninstall did not name the changed header"
  [ "$(find "$changed")" = "$(printf '%s\n' "$changed" "$changed/include" "$changed/include/bmove.h")" ] ||
    fail "the uninstall left more, or less, than the changed header and its folders"
  rm -rf "$work"

  rm -rf "$prefix"
  cmake --install "$build_dir" --prefix "$prefix" >/dev/null
  for file in "${installed_files[@]}"; do
    [ -e "$prefix/$file" ] || fail "not installed: $file"
  done
  # The pkg-config file names the prefix it was installed to, in plain paths.
  grep -qx "prefix=$prefix" "$prefix/$libdir/pkgconfig/bmove.pc" ||
    fail "bmove.pc does not name $prefix: $(cat "$prefix/$libdir/pkgconfig/bmove.pc")"
  # The program runs from the prefix: linked to the shared library, through
  # its path relative to itself; built for a system prefix (the Debian
  # packages' /usr) it has none, and the loader is told where this prefix
  # keeps the library.
  local program=$prefix/bin/bmove-demo
  local loader_path=()
  if readelf -d "$program" | grep -q 'NEEDED.*libbmove' && ! readelf -d "$program" | grep -q RUNPATH; then
    loader_path=(env LD_LIBRARY_PATH="$prefix/$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}")
  fi
  [ "$("${loader_path[@]}" "$program" 3)" = "$(printf '   0    1    2 \n   x    x    x ')" ]
  echo "installed into $prefix; staged, uninstalled only by its own uninstall"
}

# Installs and uninstalls with make in the copy, under DESTDIR (may be
# empty) and PREFIX (relative ones from the copy), in a tree that holds
# user files: installed twice, with a file of the user's added in bmove's own
# folders, a bare uninstall refused when staged, and every file and folder
# of the user's still there afterwards.
paths_row() {
  local destdir=$1 prefix=$2
  local root=$prefix
  [ -z "$destdir" ] || root=$destdir
  case $root in /*) ;; *) root=$source/$root ;; esac
  local top
  top=$(dirname "$root")
  mkdir -p "$top"
  echo "the user's" >"$top/unrelated"
  local before
  before=$(snapshot "$top")
  expect 0 run_make install BUILD_DIR=build PREFIX="$prefix" DESTDIR="$destdir" JOBS=2
  # Again, as make's last step does it (the build has the prefix now).
  (cd "$source" && DESTDIR=$destdir expect 0 cmake --install build)
  local installed=$root
  [ -z "$destdir" ] || installed=$root/${prefix#/}
  [ -x "$installed/bin/bmove-demo" ] && [ -f "$installed/include/bmove.h" ] ||
    fail "not installed into $installed"
  local doc=$installed/share/doc/bmove cmake_dir
  cmake_dir=$(dirname "$(find "$installed" -name bmoveConfig.cmake)")
  echo "the user's" >"$doc/NOTES"
  echo "the user's" >"$cmake_dir/extra.cmake"
  local with_user_files
  with_user_files=$(snapshot "$top")

  if [ -n "$destdir" ]; then
    expect 2 run_make uninstall BUILD_DIR=build PREFIX="$prefix"
    [ "$(snapshot "$top")" = "$with_user_files" ] || fail "a bare uninstall touched the staged install"
  fi
  expect 0 run_make uninstall BUILD_DIR=build PREFIX="$prefix" DESTDIR="$destdir"
  # The user's files stay, with the folders that hold them; without them
  # the tree is as it was before the install.
  [ -f "$doc/NOTES" ] && [ -f "$cmake_dir/extra.cmake" ] || fail "uninstalling $prefix took the user's files"
  rm "$doc/NOTES" "$cmake_dir/extra.cmake"
  rmdir -p --ignore-fail-on-non-empty "$doc" "$cmake_dir"
  [ "$(snapshot "$top")" = "$before" ] || fail "uninstalling $prefix left or took more than the user's files:
$(diff <(echo "$before") <(snapshot "$top"))"

  expect 2 run_make uninstall BUILD_DIR=build PREFIX="$prefix" DESTDIR="$destdir"
  [ "$(tool_lines | wc -l)" = 1 ] && tool_lines | grep -q "^bmove: nothing to uninstall: " ||
    fail "uninstalling twice did not say so in one line"
}

reruns_mode() {
  local original=$1 work=$2
  log=$work/log
  source=$work/src
  rm -rf "$work"
  mkdir -p "$source"
  # The sources, without the builds in the tree and its history.
  tar -C "$original" --exclude='./build*' --exclude=./.git --exclude='./obj-*' -cf - . | tar -C "$source" -xf -
  # Configured as make configures it, so that make builds nothing again.
  (cd "$source" && cmake --preset release -B build >/dev/null)
  cmake --build "$source/build" -j 2 --target bmove-demo bmove_shared bmove_static >/dev/null
  local build=$source/build record=$source/build/install-record.txt

  # Paths that are patterns to a glob, have a space, or are relative.
  paths_row "" "$work/brackets/g[1]"
  paths_row "" "$work/star/*"
  paths_row "" "$work/with space/pfx"
  paths_row "" "relative/pfx"
  paths_row "$work/st age/stage" /opt/bmove
  paths_row "relative stage/stage" /opt/bmove

  # A path CMake cannot keep in a list is refused before anything is written.
  expect nonzero run_make install BUILD_DIR=build PREFIX="$work/open[bracket" JOBS=2
  [ "$(tool_lines)" = "bmove: PREFIX \"$work/open[bracket\" has a ';' or an unmatched '[', which CMake cannot keep in a list" ] ||
    fail "a prefix with an unmatched '[' was not refused in one line"
  [ ! -e "$work/open[bracket" ] || fail "the refused install wrote files"

  # By component, each again, then the whole, to a prefix relative to where
  # CMake runs: one uninstall from there takes it all.
  local prefix=$work/parts
  local component
  for component in runtime dev demo dev; do
    (cd "$work" && expect 0 cmake --install "$build" --prefix parts --component "$component")
  done
  [ -f "$prefix/include/bmove.h" ] && [ -x "$prefix/bin/bmove-demo" ] && [ -L "$prefix/lib/libbmove.so.1" ] ||
    fail "the components did not install their files"
  (cd "$work" && expect 0 cmake --install "$build" --prefix parts)
  (cd "$work" && expect 0 cmake -DRECORD="$record" -DPREFIX=parts -P "$source/cmake/uninstall.cmake")
  [ ! -e "$prefix" ] || fail "left after uninstalling the components: $(find "$prefix")"

  # An install that stops halfway (a file where a folder must go) is
  # recorded: its uninstall takes what it wrote, and once the cause is gone
  # a retry succeeds.
  prefix=$work/halfway
  mkdir -p "$prefix/share/man"
  local clean before
  clean=$(snapshot "$prefix")
  echo "in the way" >"$prefix/share/man/man1"
  before=$(snapshot "$prefix")
  expect nonzero cmake --install "$build" --prefix "$prefix"
  [ -e "$prefix/lib/libbmove.so.1" ] || fail "the install did not stop halfway, as this case needs"
  expect 0 cmake -DRECORD="$record" -DPREFIX="$prefix" -P "$source/cmake/uninstall.cmake"
  [ "$(snapshot "$prefix")" = "$before" ] || fail "the uninstall of a partial install left or took too much:
$(diff <(echo "$before") <(snapshot "$prefix"))"
  expect nonzero cmake --install "$build" --prefix "$prefix"
  rm "$prefix/share/man/man1"
  expect 0 cmake --install "$build" --prefix "$prefix"
  expect 0 cmake -DRECORD="$record" -DPREFIX="$prefix" -P "$source/cmake/uninstall.cmake"
  [ "$(snapshot "$prefix")" = "$clean" ] || fail "the retried install did not uninstall cleanly:
$(diff <(echo "$clean") <(snapshot "$prefix"))"

  # A record that names files outside the prefix, or through "..": each
  # there and as recorded, yet left.
  prefix=$work/tampered
  local outside=$work/outside
  mkdir -p "$outside/empty"
  echo "not bmove's" >"$outside/file"
  expect 0 cmake --install "$build" --prefix "$prefix"
  local hash
  hash=$(sha256sum <"$outside/file" | cut -d' ' -f1)
  printf '\t%s\tfile\t%s\t%s\n' \
    "$prefix" "$hash" "$outside/file" \
    "$prefix" "$hash" "$prefix/../outside/file" \
    "$prefix" "$hash" "$prefix/include/../../outside/file" >>"$record"
  printf '\t%s\tdir\t-\t%s\n' "$prefix" "$outside/empty" "$prefix" "$prefix/../outside/empty" >>"$record"
  before=$(snapshot "$outside")
  expect 0 cmake -DRECORD="$record" -DPREFIX="$prefix" -P "$source/cmake/uninstall.cmake"
  [ "$(snapshot "$outside")" = "$before" ] || fail "the uninstall went by a tampered record outside the prefix"
  grep -q "left $prefix/../outside/file: the record names it, but it is not below $prefix" "$log" ||
    fail "the uninstall did not name the path with '..'"
  [ ! -e "$prefix" ] || fail "left of the tampered install: $(find "$prefix")"

  # A folder of bmove's turned into a symbolic link to one elsewhere, which
  # holds the same files: neither a reinstall nor the uninstall reach in.
  prefix=$work/linked
  local elsewhere=$work/elsewhere
  expect 0 cmake --install "$build" --prefix "$prefix"
  mv "$prefix/share/doc/bmove" "$elsewhere"
  ln -s "$elsewhere" "$prefix/share/doc/bmove"
  before=$(snapshot "$elsewhere")
  expect nonzero cmake --install "$build" --prefix "$prefix"
  grep -q "$prefix/share/doc/bmove is a symbolic link" "$log" || fail "the reinstall did not name the link"
  expect 0 cmake -DRECORD="$record" -DPREFIX="$prefix" -P "$source/cmake/uninstall.cmake"
  grep -q "left $prefix/share/doc/bmove/LICENSE: $prefix/share/doc/bmove is a symbolic link" "$log" ||
    fail "the uninstall did not name the link"
  [ "$(snapshot "$elsewhere")" = "$before" ] || fail "the uninstall followed a symbolic link"
  [ -L "$prefix/share/doc/bmove" ] || fail "the uninstall removed the user's link"

  # After an edit to the header the reinstall overwrites its own copy and
  # records the new one, which its uninstall then takes.
  prefix=$work/edited
  expect 0 cmake --install "$build" --prefix "$prefix"
  echo "/* an edit */" >>"$source/include/bmove.h"
  expect 0 cmake --install "$build" --prefix "$prefix"
  cmp -s "$source/include/bmove.h" "$prefix/include/bmove.h" || fail "the reinstall kept the old header"
  expect 0 cmake -DRECORD="$record" -DPREFIX="$prefix" -P "$source/cmake/uninstall.cmake"
  [ ! -e "$prefix" ] || fail "left after the edit: $(find "$prefix")"

  rm -rf "$work"
  echo "installs and uninstalls: awkward paths, reruns, parts, failures, tampering, links"
}

mode=$1
shift
"${mode}_mode" "$@"
