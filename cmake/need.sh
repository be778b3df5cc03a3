#!/usr/bin/env bash
# Installs what a preset of CMakePresets.json or a make target needs:
#
#   cmake/need.sh NAME...   the packages cmake/requirements.txt names for NAME
#   cmake/need.sh --all     every package there
#
# What dpkg has installed and configured is there. The rest is installed with
# apt-get when this user may (root, or sudo without a password), after a line
# that says so; otherwise it stops, naming what is missing and the one command
# that installs it all. Off Debian (no dpkg) it leaves it to the configure to
# name what it misses.
set -euo pipefail
command -v dpkg-query >/dev/null 2>&1 || exit 0
here=${BASH_SOURCE[0]%/*}
[ "$here" != "${BASH_SOURCE[0]}" ] || here=.
fail() {
  echo "make: $*" >&2
  exit 1
}
[ $# -gt 0 ] || fail "usage: cmake/need.sh NAME... | --all"

# Whether a row whose "for" column is $1 serves one of the names given.
wanted() {
  local pattern name patterns
  read -ra patterns <<<"$1"
  for pattern in "${patterns[@]}"; do
    for name in "${names[@]}"; do
      # shellcheck disable=SC2053 # the pattern is a glob
      [ "$name" = --all ] || [[ $name == $pattern ]] && return 0
    done
  done
  return 1
}

# The packages the names want that are not installed, in missing; with
# their descriptions, in missing_what.
find_missing() {
  missing=()
  missing_what=()
  local package for what
  while IFS='|' read -r package for what; do
    package=${package// /}
    [ -n "$package" ] && [[ $package != '#'* ]] && wanted "$for" || continue
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" = installed ] && continue
    what=${what#"${what%%[! ]*}"}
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

names=("$@")
find_missing
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" = 0 ]; then
  apt=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true >/dev/null 2>&1; then
  apt=(sudo)
else
  fail "missing: $(joined "${missing_what[@]}") — install them with: sudo apt-get install ${missing[*]}"
fi
# Targets run side by side (make -j) wait for each other's apt-get.
apt+=(env DEBIAN_FRONTEND=noninteractive apt-get -q -y -o DPkg::Lock::Timeout=600)
echo "make: installing $(joined "${missing_what[@]}") with apt-get"
# Where apt-get's lists do not offer them all yet, they are fetched first.
for package in "${missing[@]}"; do
  if [[ $(apt-cache policy -- "$package" 2>/dev/null) != *"Candidate: "[!\(]* ]]; then
    "${apt[@]}" update >/dev/null || fail "apt-get update failed"
    break
  fi
done
# A line every 30 s while it works, which takes minutes for make test's.
{ "${apt[@]}" install --no-install-recommends -- "${missing[@]}" >/dev/null; } |
  "$BASH" "$here/heartbeat.sh" "installing with apt-get" ||
  fail "apt-get could not install ${missing[*]}"
find_missing
[ ${#missing[@]} -eq 0 ] || fail "still missing after apt-get: $(joined "${missing_what[@]}")"
