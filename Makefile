# A thin front over CMake: each flavour of the build is a configure, build and test preset of one
# name in CMakePresets.json; `make test-NAME` runs NAME's or each NAME-*'s, once cmake/need.sh installed their needs.

# The folders and arguments, DESTDIR and PACKAGE_DIR too, reach the recipes
# in the environment as they were written, a $ or a backslash included.
BUILD_DIR ?= build
PREFIX    ?= /usr/local
DIST_DIR  ?= build-dist
ARGS      ?= 25
$(foreach name,BUILD_DIR PREFIX DESTDIR PACKAGE_DIR DIST_DIR ARGS,$(eval override $(name) := $$(value $(name))))
export BUILD_DIR PREFIX DESTDIR PACKAGE_DIR DIST_DIR ARGS
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
export CMAKE_BUILD_PARALLEL_LEVEL := $(JOBS)
export CTEST_PARALLEL_LEVEL := $(JOBS)
SHELL := /bin/bash

define HELP
Release, in BUILD_DIR (build); JOBS=N jobs at once, BMOVE_WERROR=ON warnings as errors:
  build       the program and both libraries
  run         the program: build/bmove-demo ARGS (ARGS=25)
  test        the whole suite
  check       the unit tests alone
  test-NAME   the suite of the preset NAME, or of each NAME-*
Installing, releasing, packaging, measuring:
  install     into PREFIX (/usr/local); DESTDIR=DIR stages it there
  uninstall   what install put into PREFIX (and DESTDIR)
  dist        DIST_DIR/bmove-VERSION.tar.gz (build-dist), the last commit
  package     the Debian packages, in build-package (PACKAGE_DIR=DIR: copied there)
  bench       bmove beside memmove, a table a set: 3 to 5 minutes on 2 cores;
              BENCH=full the whole study (40 minutes or more), BENCH_PIN="taskset -c N"
  clean       every build folder (build, build-*)
  help        this list
The presets with a suite (NAME):
endef
export HELP
presets = ctest --list-presets 2>/dev/null | sed -n 's/^ *"\([^"]*\)".*/\1/p'

# A goal that is no target fails, though a file or a folder (tests/) has its name.
TARGETS := all help build run test check install uninstall dist package bench clean
$(if $(filter-out $(TARGETS) test-%,$(MAKECMDGOALS)),$(error no target $(filter-out $(TARGETS) test-%,$(MAKECMDGOALS)): make help lists them))
.PHONY: $(TARGETS)
all: build

help:
	@echo "$$HELP"; $(presets) | fmt -w 70 | sed 's/^/  /'

configure = @echo "make: configuring $$BUILD_DIR as the preset release"; cmake --preset release -B "$$BUILD_DIR" >/dev/null

build:
	@bash cmake/need.sh build
	$(configure)
	@cmake --build "$$BUILD_DIR" --target bmove-demo bmove_shared bmove_static

run: build
	@read -ra args <<<"$$ARGS"; "$$BUILD_DIR/bmove-demo" "$${args[@]}"

# check: the unit tests of the routine and the program, the fast loop.
test check:
	@bash cmake/need.sh $(@:test=release)
	$(configure)
	cmake --build "$$BUILD_DIR"
	@set -o pipefail; ctest --preset release --test-dir "$$BUILD_DIR" $(if $(@:test=),--label-regex unit) | bash cmake/heartbeat.sh testing

test-%:
	@bash cmake/need.sh build; set -eo pipefail; presets=$$($(presets) | awk -v name='$*' '$$0 == name || index($$0, name "-") == 1'); \
	[ -n "$$presets" ] || { echo "make: no preset $* (make help lists them)" >&2; exit 2; }; \
	for preset in $$presets; do bash cmake/need.sh "$$preset"; cmake --preset "$$preset"; \
	    cmake --build --preset "$$preset"; ctest --preset "$$preset" | bash cmake/heartbeat.sh "testing $$preset"; done

# CMake 3.25 scripts cannot fail quietly: the install's and uninstall's say why
# on a line of their own, then fail with an empty message, whose trace goes.
quietly = set -o pipefail; { $(1) 2>&1 >&3 | sed -u -n -e '/^CMake Error at .* (message):$$/{N;/\n\(Call Stack .*\)\?$$/{:d' -e 'n;bd' -e '};};p' >&2; } 3>&1
install: build
	@[ -n "$$PREFIX" ] || { echo 'bmove: not installing: PREFIX "" is empty' >&2; exit 1; }
	@$(call quietly,cmake --install "$$BUILD_DIR" --prefix="$$PREFIX")

uninstall:
	@bash cmake/need.sh build
	@$(call quietly,cmake -P cmake/uninstall.cmake)

# The source release: the files of the last commit, dated as it is, the same
# bytes on every run; the version is the committed header's. Written beside
# the tarball, then renamed to it: its name is printed only once it is whole.
not_checkout = [ -e .git ] || { echo "make $@: not a git checkout (an unpacked release?): $(1)" >&2; exit 1; }
dist:
	@$(call not_checkout,the release is made from one)
	@bash cmake/need.sh dist
	@git diff --quiet HEAD -- || echo "make: uncommitted changes are left out of the tarball: it holds the last commit" >&2
	@set -uo pipefail; fail() { echo "make dist: $$1" >&2; exit 1; }; \
	version=$$(git show HEAD:include/bmove.h | sed -n 's/^#define BMOVE_VERSION_[A-Z]* \([0-9]*\)$$/\1/p' | paste -sd.); \
	[ -n "$$version" ] || fail "no version in the last commit's include/bmove.h"; \
	tarball=$$DIST_DIR/bmove-$$version.tar.gz; tmp=$$tarball.$$$$; trap 'rm -f -- "$$tmp"' EXIT; \
	why=$$({ mkdir -p -- "$$DIST_DIR" && set -C && git archive --prefix="bmove-$$version/" HEAD | gzip -n -9 >"$$tmp" && \
	    mv -- "$$tmp" "$$tarball"; } 2>&1) || fail "cannot write $$tarball$${why:+: $${why##*: }}"; \
	echo "$$tarball"

package:
	@$(call not_checkout,the packages are built from one)
	@bash cmake/need.sh package
	@set -o pipefail; bash debian/package.sh | bash cmake/heartbeat.sh "building the Debian packages"

bench:
	@bash cmake/need.sh bench
	@bash bench/run.sh

# The folders the presets and targets make, never one a variable names.
clean:
	rm -rf -- build build-*
