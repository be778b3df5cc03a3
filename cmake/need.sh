#!/usr/bin/env bash
# Makes sure the tools a make target uses are there:
#
#   cmake/need.sh NAME... [?NAME...]
#
# Each NAME is a row of the table below, or else a command that the Debian
# package of the same name brings; one marked with ? is wanted where
# Debian's packages are (it goes with the rest), and not needed elsewhere:
# the Debian packaging tests skip themselves without it. Whatever is missing is installed
# with apt-get when this user may (root, or sudo without a password), after
# a line that says so; otherwise it stops, naming what is missing and the one
# command that installs it all. Off Debian (no apt-get) it names what is
# missing and stops.
#
# BMOVE_NEED_ROOT, when set, is the folder the files of the table are looked
# for under in place of /: the tests of this script hide libraries with it.
set -euo pipefail

root=${BMOVE_NEED_ROOT:-}

# name                | Debian package        | what it is for, in the messages      | found by
read -r -d '' requirements <<'TABLE' || true
cmake                 | cmake                 | CMake                                | command cmake
c++                   | g++                   | the C++ compiler                     | command c++
gtest                 | libgtest-dev          | GoogleTest, for the tests            | file /usr/include/gtest/gtest.h /usr/local/include/gtest/gtest.h
gtest-sources         | googletest            | GoogleTest's sources, for cross tests | file /usr/src/googletest/CMakeLists.txt
pkg-config            | pkg-config            | for the consumer tests               | command pkg-config
git                   | git                   | for the source release               | command git
dpkg-buildpackage     | dpkg-dev              | for the Debian packages              | command dpkg-buildpackage
dpkg-buildflags       | dpkg-dev              | for Debian's build flags             | command dpkg-buildflags
dh                    | debhelper             | for the Debian packages              | command dh
build-essential       | build-essential       | for the Debian packages              | package build-essential
hardening-check       | devscripts            | hardening-check, for the package test | command hardening-check
lintian               | lintian               | to check the Debian packages         | command lintian
blhc                  | blhc                  | to check the package build's flags   | command blhc
autopkgtest           | autopkgtest           | to run the packages' own tests       | command autopkgtest
blhc                  | blhc                  | to check the package build's flags   | command blhc
autopkgtest           | autopkgtest           | to run the packages' own tests       | command autopkgtest
clang++               | clang                 |                                      | command clang++
fuzzer-runtime        | libclang-rt-dev       | libFuzzer, for clang                 | links-fuzzer
clang-tidy            | clang-tidy            |                                      | command clang-tidy
clang-format          | clang-format          |                                      | command clang-format
cppcheck              | cppcheck              |                                      | command cppcheck
benchmark             | libbenchmark-dev      | Google Benchmark                     | file /usr/include/benchmark/benchmark.h /usr/local/include/benchmark/benchmark.h
python3               | python3               |                                      | command python3
gnuplot               | gnuplot-nox           |                                      | command gnuplot
valgrind              | valgrind              |                                      | command valgrind
aarch64-linux-gnu-g++ | g++-aarch64-linux-gnu |                                      | command aarch64-linux-gnu-g++
s390x-linux-gnu-g++   | g++-s390x-linux-gnu   |                                      | command s390x-linux-gnu-g++
i686-linux-gnu-g++    | g++-i686-linux-gnu    |                                      | command i686-linux-gnu-g++
qemu-aarch64          | qemu-user             |                                      | command qemu-aarch64
qemu-s390x            | qemu-user             |                                      | command qemu-s390x
qemu-i386             | qemu-user             |                                      | command qemu-i386
qemu-x86_64           | qemu-user             |                                      | command qemu-x86_64
riscv64-linux-gnu-g++ | g++-riscv64-linux-gnu |                                      | command riscv64-linux-gnu-g++
powerpc64le-linux-gnu-g++ | g++-powerpc64le-linux-gnu |                              | command powerpc64le-linux-gnu-g++
qemu-riscv64          | qemu-user             |                                      | command qemu-riscv64
qemu-ppc64le          | qemu-user             |                                      | command qemu-ppc64le
x86_64-w64-mingw32-g++-posix | g++-mingw-w64-x86-64 | the Windows cross compiler   | command x86_64-w64-mingw32-g++-posix
wine                  | wine                  | to run the Windows builds            | command wine
musl-gcc              | musl-tools            | the musl C library's compiler        | command musl-gcc
TABLE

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

# The table, by name.
declare -A package_of what_of probe_of
while IFS='|' read -r name package what probe; do
  [ -n "$name" ] || continue
  name=${name// /}
  package_of[$name]=${package// /}
  what=${what#"${what%%[! ]*}"}
  what_of[$name]=${what%"${what##*[! ]}"}
  probe_of[$name]=$probe
done <<<"$requirements"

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
    done < <(apt-cache policy "$package" 2>/dev/null)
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
  "${apt[@]}" install --no-install-recommends "${missing_packages[@]}" >/dev/null ||
    fail "apt-get could not install ${missing_packages[*]}"
}

main() {
  [ $# -gt 0 ] || fail "usage: cmake/need.sh NAME..."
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
