#!/usr/bin/env bash
# Installs and uninstalls as `make install` and `make uninstall` do them
# (cmake --install, cmake/uninstall.cmake), for a table of awkward prefixes
# and DESTDIRs and of things going wrong. Each destination either works
# both ways, leaving the tree as it was (the user's files and folders
# kept), a program built through pkg-config against the install running,
# or is refused in a line that names it, with nothing written; nothing
# outside the prefix is ever written or removed, and no file that is not
# the one this build installed.
#
#   install_cases.sh SOURCE_DIR WORK_DIR GENERATOR
set -euo pipefail
source_dir=$1
work=$2
generator=$3
uninstall_script=$source_dir/cmake/uninstall.cmake

rm -rf "$work"
mkdir -p "$work/rows"
# Two clones of one release, each built: the second with a local edit to
# the header, of the first's time (clones made in the same second), so
# that its install shows whether it replaced the first's.
tar -C "$source_dir" --exclude='./build*' --exclude=./.git --exclude='./obj-*' -cf - . |
  { mkdir "$work/clone"; tar -C "$work/clone" -xf -; }
echo "/* the second clone's */" >>"$work/clone/include/bmove.h"
touch -r "$source_dir/include/bmove.h" "$work/clone/include/bmove.h"
build_clone() {
  cmake -S "$1" -B "$2" -G "$generator" -DCMAKE_BUILD_TYPE=Release -DBMOVE_TESTS=OFF >/dev/null
  cmake --build "$2" --target bmove-demo bmove_shared bmove_static >/dev/null
}
build_clone "$source_dir" "$work/a"
build_clone "$work/clone" "$work/b"
build=$work/a
list=$build/install_checksums.txt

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

# The commands of make install and make uninstall, run from the row's
# folder with PREFIX and DESTDIR as given: status in $status, output in $log.
cmake_install() {
  status=0
  (cd "$here" && DESTDIR=$2 cmake --install "${3:-$build}" --prefix="$1") >"$log" 2>&1 || status=$?
}
cmake_uninstall() {
  status=0
  (cd "$here" && BUILD_DIR=${3:-$build} PREFIX=$1 DESTDIR=$2 cmake -P "$uninstall_script") >"$log" 2>&1 ||
    status=$?
}

failures=0
problem=""
fail() { problem+="  $*"$'\n'; }
# The folder a prefix and DESTDIR put the files in, as CMake takes them:
# the prefix absolute from where the install runs, DESTDIR before it.
install_root() {
  local prefix=$1 destdir=$2 root
  case $prefix in /*) ;; *) prefix=$here/$prefix ;; esac
  root=$destdir$prefix
  case $root in /*) ;; *) root=$here/$root ;; esac
  printf '%s' "${root%/}"
}

# The flags pkg-config gives for the bmove.pc below ROOT, read as the shell
# reads them (from make, or eval), name ROOT's folders, and a C program
# built with them runs.
through_pkg_config() {
  local root=$1 flags
  flags=$(PKG_CONFIG_PATH=$root/lib/pkgconfig pkg-config --cflags --libs bmove 2>&1) ||
    { fail "pkg-config failed: $flags"; return; }
  eval "set -- $flags" 2>/dev/null || { fail "the shell cannot read pkg-config's $flags"; return; }
  [ $# = 3 ] && [ "${1#-I}" -ef "$root/include" ] && [ "${2#-L}" -ef "$root/lib" ] && [ "$3" = -lbmove ] ||
    { fail "pkg-config gives $flags"; return; }
  "${CC:-cc}" -std=c99 "$source_dir/tests/package/consumer/copy_check.c" "$@" -o "$work/app" >"$log" 2>&1 &&
    LD_LIBRARY_PATH=$root/lib "$work/app" >>"$log" 2>&1 || fail "the program built through pkg-config failed"
}

# works PREFIX DESTDIR: installed, the program runs from there, one built
# through pkg-config too (unstaged), uninstalled; the user's files in the
# prefix and in a folder of bmove's stay, and the tree is as before.
works() {
  local prefix=$1 destdir=$2 root before
  root=$(install_root "$prefix" "$destdir")
  mkdir -p "$root/include"
  echo "the user's" >"$root/mine"
  echo "the user's" >"$root/include/mine.h"
  before=$(snapshot "$work/rows")
  cmake_install "$prefix" "$destdir"
  [ "$status" = 0 ] || { fail "install failed"; return; }
  cmp -s "$root/include/bmove.h" "$source_dir/include/bmove.h" || fail "bmove.h not installed into $root"
  [ "$("$root/bin/bmove-demo" 3 2>&1)" = "$(printf '   0    1    2 \n   x    x    x ')" ] ||
    fail "the installed program does not run"
  [ -n "$destdir" ] || through_pkg_config "$root"
  cmake_uninstall "$prefix" "$destdir"
  [ "$status" = 0 ] || fail "uninstall failed"
  [ "$(snapshot "$work/rows")" = "$before" ] || fail "not as before:
$(diff <(echo "$before") <(snapshot "$work/rows") | head -20)"
}

# refused PREFIX DESTDIR NAME: the install and the uninstall both fail,
# saying which of PREFIX and DESTDIR (NAME) they refuse, writing nothing.
refused() {
  local prefix=$1 destdir=$2 name=$3 before shown action
  before=$(snapshot "$work/rows")
  shown=$prefix
  [ "$name" = PREFIX ] || shown=$destdir
  shown=${shown//$'\n'/\\n}
  for action in install uninstall; do
    "cmake_$action" "$prefix" "$destdir"
    [ "$status" != 0 ] || fail "$action did not fail"
    grep -qF "bmove: not ${action}ing: $name \"$shown\"" "$log" || fail "$action did not name $name"
  done
  [ "$(snapshot "$work/rows")" = "$before" ] || fail "a refused install wrote files"
}

# A prefix below a symbolic link to a folder: it works as any other.
symlink_above() {
  mkdir "$here/real"
  ln -s real "$here/link"
  works "$here/link/x" ""
}

# A folder below the prefix that is a symbolic link, made after the
# install: the uninstall leaves the files it reaches through it, and names
# it.
symlinked_folder() {
  local prefix=$here/pfx elsewhere=$here/elsewhere before
  cmake_install "$prefix" ""
  mv "$prefix/share/doc/bmove" "$elsewhere"
  ln -s "$elsewhere" "$prefix/share/doc/bmove"
  before=$(snapshot "$elsewhere")
  cmake_uninstall "$prefix" ""
  [ "$status" != 0 ] || fail "the uninstall did not fail"
  grep -qF "bmove: left $prefix/share/doc/bmove/LICENSE: $prefix/share/doc/bmove is a symbolic link" "$log" ||
    fail "the uninstall did not name the link"
  [ "$(snapshot "$elsewhere")" = "$before" ] && [ -L "$prefix/share/doc/bmove" ] ||
    fail "the uninstall reached through the link"
  [ ! -e "$prefix/include/bmove.h" ] || fail "the uninstall left the rest"
}

# A checksum list that names files outside the prefix, through "..", and
# through a folder that is a symbolic link, each with its checksum: none of
# them is removed.
tampered_list() {
  local prefix=$here/pfx outside=$here/outside before sum
  mkdir -p "$outside"
  echo "not bmove's" >"$outside/file"
  sum=$(sha256sum <"$outside/file")
  cmake_install "$prefix" ""
  ln -s "$outside" "$prefix/linked"
  printf "${sum%% *}  %s\n" "$outside/file" "$prefix/../outside/file" "$prefix/include/../../outside/file" \
    "$prefix/linked/file" >>"$list"
  before=$(snapshot "$outside")
  cmake_uninstall "$prefix" ""
  [ "$status" != 0 ] || fail "the uninstall did not fail"
  [ "$(snapshot "$outside")" = "$before" ] || fail "the uninstall removed files outside the prefix"
  [ "$(grep -c '^bmove: left ' "$log")" = 4 ] || fail "the uninstall did not name each line it left"
  [ ! -e "$prefix/include/bmove.h" ] || fail "the uninstall left the rest"
}

# An install that fails halfway (a full disk: files may be no larger than
# 20 KiB), then a file in the way of a folder; the retry replaces the
# truncated file, and its uninstall leaves the prefix as before.
failed_install() {
  local prefix=$here/pfx before
  mkdir -p "$prefix"
  before=$(snapshot "$here")
  status=0
  (ulimit -f 20; trap '' XFSZ; cmake_install "$prefix" ""; exit "$status") || status=$?
  [ "$status" != 0 ] || fail "the install with a full disk did not fail"
  mkdir -p "$prefix/share/man"
  echo "in the way" >"$prefix/share/man/man1"
  cmake_install "$prefix" ""
  [ "$status" != 0 ] || fail "the install with a file in the way did not fail"
  rm "$prefix/share/man/man1"
  cmake_install "$prefix" ""
  [ "$status" = 0 ] || fail "the retry failed"
  cmp -s "$build/libbmove.so.1" "$prefix/lib/libbmove.so.1" || fail "the retry left a truncated library"
  cmake_uninstall "$prefix" ""
  [ "$status" = 0 ] || fail "the uninstall failed"
  [ "$(snapshot "$here")" = "$before" ] || fail "not as before:
$(diff <(echo "$before") <(snapshot "$here"))"
}

# Two clones of the release installed into one prefix, one after the other,
# their headers of one time: the second replaces the first, and its
# uninstall leaves the prefix as it was, the user's folders and files kept.
two_clones() {
  local prefix=$here/pfx before
  mkdir -p "$prefix/include/own" "$prefix/share/doc/bmove"
  echo "the user's" >"$prefix/share/doc/bmove/NOTES"
  before=$(snapshot "$here")
  cmake_install "$prefix" "" "$work/a"
  [ "$status" = 0 ] || fail "the first clone's install failed"
  cmake_install "$prefix" "" "$work/b"
  [ "$status" = 0 ] || fail "the second clone's install failed"
  cmp -s "$work/clone/include/bmove.h" "$prefix/include/bmove.h" || fail "the second did not replace the first"
  cmake_uninstall "$prefix" "" "$work/b"
  [ "$status" = 0 ] || fail "the uninstall failed"
  [ "$(snapshot "$here")" = "$before" ] || fail "not as before:
$(diff <(echo "$before") <(snapshot "$here"))"
}

# A file of the install's replaced by a user's: the uninstall leaves it,
# names it and fails, and removes the rest.
users_file() {
  local prefix=$here/pfx before
  mkdir -p "$prefix/include"
  before=$(snapshot "$here")
  cmake_install "$prefix" ""
  echo "the user's" >"$prefix/include/bmove.h"
  cmake_uninstall "$prefix" ""
  [ "$status" = 1 ] || fail "the uninstall did not fail"
  grep -qxF "bmove: left $prefix/include/bmove.h: not the file this build installed there" "$log" ||
    fail "the uninstall did not name the user's file"
  [ "$(cat "$prefix/include/bmove.h")" = "the user's" ] || fail "the uninstall removed the user's file"
  rm -f "$prefix/include/bmove.h"
  [ "$(snapshot "$here")" = "$before" ] || fail "the uninstall left more:
$(diff <(echo "$before") <(snapshot "$here"))"
}

# The second clone installed over the first: the first's uninstall leaves
# the second's header and names it; the second's removes the rest.
other_version() {
  local prefix=$here/pfx before
  mkdir -p "$prefix"
  before=$(snapshot "$here")
  cmake_install "$prefix" "" "$work/a"
  cmake_install "$prefix" "" "$work/b"
  cmake_uninstall "$prefix" "" "$work/a"
  [ "$status" = 1 ] || fail "the first's uninstall did not fail"
  grep -qxF "bmove: left $prefix/include/bmove.h: not the file this build installed there" "$log" ||
    fail "the first's uninstall did not name the second's header"
  cmp -s "$work/clone/include/bmove.h" "$prefix/include/bmove.h" || fail "the second's header is gone"
  cmake_uninstall "$prefix" "" "$work/b"
  [ "$status" = 0 ] || fail "the second's uninstall failed"
  [ "$(snapshot "$here")" = "$before" ] || fail "not as before:
$(diff <(echo "$before") <(snapshot "$here"))"
}

# A staged install, then an uninstall without its DESTDIR: the live prefix
# (a user's header, a copy of the licence the same as bmove's) and the
# stage are left as they are; with its DESTDIR, the stage is emptied.
forgotten_destdir() {
  local live=$here/live stage=$here/stage installed before
  mkdir -p "$live/include" "$live/share/doc/bmove" "$stage$live"
  echo "the user's" >"$live/include/bmove.h"
  cp "$source_dir/LICENSE" "$live/share/doc/bmove/LICENSE"
  before=$(snapshot "$here")
  cmake_install "$live" "$stage"
  installed=$(snapshot "$here")
  cmake_uninstall "$live" ""
  [ "$status" = 1 ] || fail "the uninstall without DESTDIR did not fail"
  grep -qxF "bmove: nothing to uninstall: $list names no file below $live" "$log" ||
    fail "the uninstall without DESTDIR did not say why"
  [ "$(snapshot "$here")" = "$installed" ] || fail "the uninstall without DESTDIR removed files:
$(diff <(echo "$installed") <(snapshot "$here"))"
  cmake_uninstall "$live" "$stage"
  [ "$status" = 0 ] || fail "the uninstall with DESTDIR failed"
  [ "$(snapshot "$here")" = "$before" ] || fail "not as before:
$(diff <(echo "$before") <(snapshot "$here"))"
}

# A folder (holding a user's file) where the header goes: the install fails
# naming it, before anything is written.
folder_in_place() {
  local prefix=$here/pfx before mode
  mkdir -p "$prefix/include/bmove.h"
  echo "the user's" >"$prefix/include/bmove.h/mine"
  before=$(snapshot "$here")
  mode=$(stat -c %a "$prefix/include/bmove.h")
  cmake_install "$prefix" ""
  [ "$status" != 0 ] || fail "the install did not fail"
  grep -qxF "bmove: not installing: $prefix/include/bmove.h is a folder, where a file goes" "$log" ||
    fail "the install did not name the folder"
  [ "$(snapshot "$here")" = "$before" ] || fail "the install wrote:
$(diff <(echo "$before") <(snapshot "$here"))"
  [ "$(stat -c %a "$prefix/include/bmove.h")" = "$mode" ] || fail "the folder's mode changed"
}

# Uninstalled twice: the second says there is nothing left and succeeds.
second_uninstall() {
  local prefix=$here/pfx
  cmake_install "$prefix" ""
  cmake_uninstall "$prefix" ""
  cmake_uninstall "$prefix" ""
  [ "$status" = 0 ] || fail "the second uninstall failed"
  [ "$(cat "$log")" = "bmove: nothing left to uninstall: none of the files $list names is there" ] ||
    fail "the second uninstall did not say there was nothing left"
}

# row NAME CHECK ARGUMENTS...: CHECK ARGUMENTS... in a folder of its own,
# WORK/rows/NAME, where a relative PREFIX or DESTDIR lands; an @ in the
# arguments stands for that folder.
row() {
  local name=$1
  shift
  here=$work/rows/$name
  log=$work/$name.log
  mkdir -p "$here"
  problem=""
  local -a args=()
  local arg
  for arg; do args+=("${arg//@/$here}"); done
  "${args[@]}"
  if [ -n "$problem" ]; then
    echo "FAILED $name"
    printf '%s' "$problem"
    sed 's/^/  | /' "$log" | tail -8
    failures=$((failures + 1))
  else
    echo "ok $name"
  fi
}

# name                 check     PREFIX (@: the row's folder)   DESTDIR                 refused
row space              works     "@/with space/x"              ""
row quote              works     '@/q"uote/x'                   ""
row dollar             refused   '@/dol$HOME/x'                 ""                      PREFIX
row parenthesis        refused   '@/pa(ren)/x'                  ""                      PREFIX
row quote-single       works     "@/it's/x"                     ""
row hash               works     "@/ha#sh/x"                    ""
row tab                works     $'@/t\tab/x'                   ""
row backslash          refused   '@/back\slash/x'               ""                      PREFIX
row backslash-destdir  refused   "@/live"                       '@/st\age'              DESTDIR
row non-ascii          works     "@/dü/x"                       ""
row non-ascii-start    works     "@/ü2/x"                       ""
row non-ascii-end      works     "@/uni-ü"                      ""
row non-utf-8          works     $'@/x\xff'                     ""
row newline            refused   $'@/new\nline/x'               ""                      PREFIX
row newline-destdir    works     "@/live/x"                     $'@/st\nage'
row bracket            works     "@/br[ack/x"                   ""
row bracket-pair-star  works     "@/g[1]/*"                     ""
row semicolon          refused   "@/se;mi/x"                    ""                      PREFIX
row semicolon-destdir  works     "@/live/x"                     "@/st;age"
row leading-dash       works     "-dash"                        ""
row leading-dash-dest  works     "@/live/x"                     "-stage"
row relative           works     "rel/x"                        ""
row relative-destdir   works     "@/live/x"                     "st age"
row relative-both      works     "rel"                          "stage"
row dot-dot            works     "@/a/../b/"                    ""
row staged-space       works     "@/live/x"                     "@/st age"
row symlink-above      symlink_above
row symlinked-folder   symlinked_folder
row tampered-list      tampered_list
row failed-install     failed_install
row two-clones         two_clones
row users-file         users_file
row other-version      other_version
row forgotten-destdir  forgotten_destdir
row folder-in-place    folder_in_place
row second-uninstall   second_uninstall

[ "$failures" = 0 ]
