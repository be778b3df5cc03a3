#!/usr/bin/env bash
# Makes sure the tools a make target uses are there:
#
#   cmake/need.sh NAME... [?NAME...]
#   cmake/need.sh --ci        every row CI installs
#
# Each NAME is a row of the table cmake/requirements.txt, or else a command
# that the Debian package of the same name brings; one marked with ? is
# wanted where Debian's packages are (it goes with the rest), and not needed
# elsewhere: the Debian packaging tests skip themselves without it. Whatever
# is missing is installed with apt-get when this user may (root, or sudo without a password), after
# a line that says so; otherwise it stops, naming what is missing and the one
# command that installs it all. Off Debian (no apt-get) it names what is
# missing and stops.
#
# BMOVE_NEED_ROOT, when set, is the folder the files of the table are looked
# for under in place of /: the tests of this script hide libraries with it.
set -euo pipefail

root=${BMOVE_NEED_ROOT:-}

# The table of requirements, beside this script.
here=${BASH_SOURCE[0]%/*}
[ "$here" != "${BASH_SOURCE[0]}" ] || here=.
table=$here/requirements.txt

fail() {
  echo "make: $*" >&2
  exit 1
}

# Its arguments joined by ", ".
joined() {
  local IFS=$'\x1f'
  local text="$*"
  echo "${text//$'\x1f'/, }"
}

# The table, by name; ci_names: those CI installs before its run.
declare -A package_of what_of probe_of
ci_names=()
while IFS='|' read -r name package ci what probe; do
  name=${name// /}
  [ -n "$name" ] && [[ $name != '#'* ]] || continue
  package_of[$name]=${package// /}
  what=${what#"${what%%[! ]*}"}
  what_of[$name]=${what%"${what##*[! ]}"}
  probe_of[$name]=$probe
  [ "${ci// /}" = yes ] && ci_names+=("$name")
done <"$table"

# Whether clang++ links a libFuzzer target: the runtime is a package of its
# own, named for clang's version.
links_fuzzer() {
  command -v clang++ >/dev/null 2>&1 || return 1
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }' |
    clang++ -fsanitize=fuzzer -x c++ - -o /dev/null >/dev/null 2>&1
}

is_there() {
  local kind=$1
  shift
  case $kind in
    command) command -v "$1" >/dev/null 2>&1 ;;
    file)
      local file
      for file; do [ -e "$root$file" ] && return 0; done
      return 1
      ;;
    package)
      command -v dpkg-query >/dev/null 2>&1 &&
        [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
      ;;
    links-fuzzer) links_fuzzer ;;
  esac
}

# The names of the requirements in $@ that are not there, with their
# packages (each once) in missing_packages and their descriptions in
# missing_what.
find_missing() {
  missing_packages=()
  missing_what=()
  local name package
  for name; do
    if [[ $name == '?'* ]]; then
      command -v apt-get >/dev/null 2>&1 || continue
      name=${name#'?'}
    fi
    if [ -z "${package_of[$name]:-}" ]; then
      package_of[$name]=$name
      probe_of[$name]="command $name"
    fi
    # shellcheck disable=SC2086 # the probe's words are its arguments
    is_there ${probe_of[$name]} && continue
    package=${package_of[$name]}
    [[ " ${missing_packages[*]} " == *" $package "* ]] && continue
    missing_packages+=("$package")
    missing_what+=("$package${what_of[$name]:+ (${what_of[$name]})}")
  done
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

# Whether apt-get's package lists offer every package in $@.
apt_knows() {
  local package line
  for package; do
    local candidate=""
    while read -r line; do
      [[ $line == Candidate:* ]] && candidate=${line#Candidate: }
    done < <(apt-cache policy -- "$package" 2>/dev/null)
    [ -n "$candidate" ] && [ "$candidate" != "(none)" ] || return 1
  done
}

install_missing() {
  local sudo=$1
  # Targets run side by side (make -j) wait for each other's apt-get.
  local -a apt=(env DEBIAN_FRONTEND=noninteractive apt-get -q -y -o DPkg::Lock::Timeout=600)
  [ -n "$sudo" ] && apt=("$sudo" "${apt[@]}")
  echo "make: installing $(joined "${missing_what[@]}") with apt-get"
  if ! apt_knows "${missing_packages[@]}"; then
    "${apt[@]}" update >/dev/null || fail "apt-get update failed"
  fi
  "${apt[@]}" install --no-install-recommends -- "${missing_packages[@]}" >/dev/null ||
    fail "apt-get could not install ${missing_packages[*]}"
}

main() {
  [ $# -gt 0 ] || fail "usage: cmake/need.sh NAME... | --ci"
  [ "$*" = --ci ] && set -- "${ci_names[@]}"
  local name
  # A name is a row of the table or a command: never an option of apt's.
  for name; do
    [[ ${name#'?'} =~ ^[A-Za-z0-9][A-Za-z0-9.+_-]*$ ]] || fail "not a tool's name: '$name'"
  done
  find_missing "$@"
  [ ${#missing_packages[@]} -eq 0 ] && return

  local sudo
  if command -v apt-get >/dev/null 2>&1 && sudo=$(root_command); then
    install_missing "$sudo"
    find_missing "$@"
    [ ${#missing_packages[@]} -eq 0 ] && return
    fail "still missing after apt-get: $(joined "${missing_what[@]}")"
  fi

  local missing
  missing=$(joined "${missing_what[@]}")
  if command -v apt-get >/dev/null 2>&1; then
    local prefix=""
    [ "$(id -u)" = 0 ] || prefix="sudo "
    fail "missing: $missing — install them with: ${prefix}apt-get install ${missing_packages[*]}"
  fi
  fail "missing: $missing (the names are Debian's packages): install them, then run make again"
}

main "$@"
