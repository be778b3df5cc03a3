#!/usr/bin/env bash
# Makes sure what a preset of CMakePresets.json or a make target needs is
# there:
#
#   cmake/need.sh NAME...   the rows of cmake/requirements.txt for each NAME
#   cmake/need.sh --all     every row
#
# Whatever is missing is installed with apt-get when this user may (root, or
# sudo without a password), after a line that says so; otherwise it stops,
# naming what is missing and the one command that installs it all. Off Debian
# (no apt-get) it names what is missing and stops.
#
# BMOVE_NEED_ROOT, when set, is the folder the files of the table are looked
# for under in place of /: the tests of this script hide libraries with it.
set -euo pipefail
root=${BMOVE_NEED_ROOT:-}
here=${BASH_SOURCE[0]%/*}
[ "$here" != "${BASH_SOURCE[0]}" ] || here=.

fail() {
  echo "make: $*" >&2
  exit 1
}
[ $# -gt 0 ] || fail "usage: cmake/need.sh NAME... | --all"
command -v apt-get >/dev/null 2>&1 && on_debian=yes || on_debian=no

# Whether clang++ links a libFuzzer target: the runtime is a package of its
# own, named for clang's version.
links_fuzzer() {
  command -v clang++ >/dev/null 2>&1 || return 1
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }' |
    clang++ -fsanitize=fuzzer -x c++ - -o /dev/null >/dev/null 2>&1
}

is_there() {
  local kind=$1 file
  shift
  case $kind in
    command) command -v "$1" >/dev/null 2>&1 ;;
    file)
      for file; do [ -e "$root$file" ] && return 0; done
      return 1
      ;;
    package) [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ] ;;
    links-fuzzer) links_fuzzer ;;
  esac
}

# Whether a row whose "for" column is $1 serves one of the names given.
wanted() {
  local pattern name patterns
  read -ra patterns <<<"$1"
  for pattern in "${patterns[@]}"; do
    if [[ $pattern == '?'* ]]; then
      [ "$on_debian" = yes ] || continue
      pattern=${pattern#'?'}
    fi
    for name in "${names[@]}"; do
      # shellcheck disable=SC2053 # the pattern is a glob
      [ "$name" = --all ] || [[ $name == $pattern ]] && return 0
    done
  done
  return 1
}

# The rows of the table the names want, the missing ones' packages in
# missing and their descriptions in missing_what.
find_missing() {
  missing=()
  missing_what=()
  local package for what probe
  while IFS='|' read -r package for what probe; do
    package=${package// /}
    [ -n "$package" ] && [[ $package != '#'* ]] && wanted "$for" || continue
    # shellcheck disable=SC2086 # the probe's words are its arguments
    is_there $probe && continue
    what=${what#"${what%%[! ]*}"}
    what=${what%"${what##*[! ]}"}
    missing+=("$package")
    missing_what+=("$package${what:+ ($what)}")
  done <"$here/requirements.txt"
}

# Its arguments joined by ", ".
joined() {
  local IFS=$'\x1f'
  local text="$*"
  echo "${text//$'\x1f'/, }"
}

# Empty for root, sudo for a user who may use it without a password; fails
# for anyone else.
root_command() {
  if [ "$(id -u)" = 0 ]; then
    echo ""
  elif command -v sudo >/dev/null 2>&1 && sudo -n true >/dev/null 2>&1; then
    echo sudo
  else
    return 1
  fi
}

names=("$@")
find_missing
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$on_debian" = no ]; then
  fail "missing: $(joined "${missing_what[@]}") (the names are Debian's packages): install them, then run make again"
fi
if ! sudo=$(root_command); then
  [ "$(id -u)" = 0 ] && prefix="" || prefix="sudo "
  fail "missing: $(joined "${missing_what[@]}") — install them with: ${prefix}apt-get install ${missing[*]}"
fi
# Targets run side by side (make -j) wait for each other's apt-get.
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -q -y -o DPkg::Lock::Timeout=600)
[ -n "$sudo" ] && apt=("$sudo" "${apt[@]}")
echo "make: installing $(joined "${missing_what[@]}") with apt-get"
# Where apt-get's lists do not offer them all yet, they are fetched first.
for package in "${missing[@]}"; do
  if [[ $(apt-cache policy -- "$package" 2>/dev/null) != *"Candidate: "[!\(]* ]]; then
    "${apt[@]}" update >/dev/null || fail "apt-get update failed"
    break
  fi
done
"${apt[@]}" install --no-install-recommends -- "${missing[@]}" >/dev/null ||
  fail "apt-get could not install ${missing[*]}"
find_missing
[ ${#missing[@]} -eq 0 ] || fail "still missing after apt-get: $(joined "${missing_what[@]}")"
