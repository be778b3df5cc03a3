# A thin front over CMake: each flavour of the build is a preset of
# CMakePresets.json, which `cmake --workflow --preset NAME` configures, builds
# and tests, and `make test-NAME` runs after installing what it needs.
# `make help` lists the targets.

# The Release build's folder (make build, run, test, check, install, bench).
BUILD_DIR ?= build
PREFIX    ?= /usr/local
DESTDIR   ?=
ARGS      ?= 25
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
# Recipes take paths from the environment, each quoted: any character works.
export BUILD_DIR PREFIX DESTDIR ARGS
# The folders recipes remove and make again come from make's command line or
# their defaults, never from the environment.
folder_default = $(if $(filter environment%,$(origin $(1))),$(eval $(1) := $(2)))
$(call folder_default,BUILD_DIR,build)
export CMAKE_BUILD_PARALLEL_LEVEL := $(JOBS)
export CTEST_PARALLEL_LEVEL := $(JOBS)
# WERROR=ON: warnings are errors, as under CI=true.
ifdef WERROR
  export BMOVE_WERROR := $(WERROR)
endif
MAKEFLAGS += --no-print-directory
SHELL := /bin/bash

# The presets with a suite: make test-NAME runs one.
ARCHES_KNOWN := aarch64 s390x i686 riscv64 ppc64el
CPUS_KNOWN   := haswell nehalem
ARCHES       ?= $(ARCHES_KNOWN)
CPUS         ?= $(CPUS_KNOWN)
PRESETS      := release debug clang sanitize tsan msan $(ARCHES_KNOWN:%=cross-%) $(CPUS_KNOWN:%=cpu-%) \
                windows-static windows-shared musl

# What each needs, by the names of cmake/requirements.txt.
BUILD_NEEDS := cmake ninja c++
# The whole suite: GoogleTest, and what the consumer, package and release
# tests use (those of the Debian packages only where Debian's packages are).
TEST_NEEDS  := $(BUILD_NEEDS) binutils gtest pkg-config git ?dpkg-buildpackage ?dh ?build-essential ?hardening-check
triple       = $(if $(filter ppc64el,$(1)),powerpc64le,$(1))-linux-gnu
qemu         = qemu-$(patsubst i686,i386,$(patsubst ppc64el,ppc64le,$(1)))
NEEDS_release  := $(TEST_NEEDS)
NEEDS_debug    := $(TEST_NEEDS)
NEEDS_sanitize := $(TEST_NEEDS)
NEEDS_clang    := $(TEST_NEEDS) clang++
NEEDS_tsan     := $(TEST_NEEDS) clang++ fuzzer-runtime
NEEDS_msan     := $(BUILD_NEEDS) clang++ fuzzer-runtime
$(foreach arch,$(ARCHES_KNOWN),$(eval NEEDS_cross-$(arch) := $(BUILD_NEEDS) binutils gtest-sources \
    $(call triple,$(arch))-g++ $(call qemu,$(arch))))
$(foreach cpu,$(CPUS_KNOWN),$(eval NEEDS_cpu-$(cpu) := $(BUILD_NEEDS) binutils gtest qemu-x86_64))
NEEDS_windows-static := $(BUILD_NEEDS) binutils gtest-sources x86_64-w64-mingw32-g++-posix wine wine64
NEEDS_windows-shared := $(NEEDS_windows-static)
NEEDS_musl     := $(BUILD_NEEDS) musl-gcc
# The package build runs the unit tests (but with DEB_BUILD_OPTIONS=nocheck).
PACKAGE_NEEDS  := $(BUILD_NEEDS) git dpkg-buildpackage dh build-essential \
                  $(if $(findstring nocheck,$(DEB_BUILD_OPTIONS)),,gtest)

# $(call need,NAME...): the tools NAME... there, installed with apt-get
# when this user may, or make stops naming the command that installs them.
need = @bash cmake/need.sh $(foreach name,$(1),'$(name)')

# Every target, as `make help` lists them.
define HELP
Release, in BUILD_DIR (build); JOBS=N jobs at once, WERROR=ON warnings as errors:
  build            the program and both libraries
  run              the program: ./build/bmove-demo ARGS (ARGS=25)
  test             the whole suite
  check            the unit tests alone
The suite of a preset of CMakePresets.json (cmake --workflow --preset NAME):
  test-NAME        NAME: release debug clang sanitize tsan msan musl cross-ARCH cpu-CPU
                   windows-static windows-shared
  test-cross       test-cross-ARCH for each of ARCHES ($(ARCHES_KNOWN))
  test-cpus        test-cpu-CPU for each of CPUS ($(CPUS_KNOWN))
  test-windows     both Windows suites, and the program's output beside Linux's
  library-calls    the library alone: each compiler, build type, Debian's flags
Installing, releasing, packaging:
  install          into PREFIX (/usr/local); DESTDIR=DIR stages it there
  uninstall        what install put into PREFIX (and DESTDIR), if unchanged
  dist             build-dist/bmove-VERSION.tar.gz, the last commit
  distcheck        the release unpacked, built and its unit tests run
  package          the Debian packages, in build-package/
  package-lint     the packages through lintian, their build through blhc
  package-test     the packages' autopkgtest (root, on a throwaway machine)
Measuring and checking:
  bench            the benchmarks (BENCH_PIN="taskset -c 7" to pin them)
  bench-build-types  bmove built in each build type
  plot             docs/throughput-PROCESSOR.svg from the last bench
  fuzz             each fuzzer for FUZZ_SECONDS (60)
  memcheck         the program under valgrind
  lint             clang-tidy, cppcheck and clang-format
  format           clang-format on every source
  tools            what the build needs, installed
  clean            every build folder
endef
export HELP
KNOWN := all build run test check $(PRESETS:%=test-%) test-cross test-cpus test-windows test-fuzz test-lint \
         library-calls install uninstall dist distcheck package package-lint package-test bench bench-build-types \
         plot fuzz memcheck lint format tools clean help

# A target that does not exist fails (tests/ is a folder, `make tests`
# would otherwise do nothing and succeed); so does an architecture or a
# processor that is not known.
unknown := $(filter-out $(KNOWN),$(MAKECMDGOALS))
ifneq ($(unknown),)
  $(error no target $(unknown): make help lists them)
endif
ifneq ($(filter-out $(ARCHES_KNOWN),$(ARCHES)),)
  $(error ARCHES: $(filter-out $(ARCHES_KNOWN),$(ARCHES)) is not one of $(ARCHES_KNOWN))
endif
ifneq ($(filter-out $(CPUS_KNOWN),$(CPUS)),)
  $(error CPUS: $(filter-out $(CPUS_KNOWN),$(CPUS)) is not one of $(CPUS_KNOWN))
endif

.PHONY: $(KNOWN)

all: build

help:
	@echo "$$HELP"

tools:
	$(call need,$(BUILD_NEEDS))

# The Release preset, configured into BUILD_DIR.
configure = @cmake --preset release -B "$$BUILD_DIR" $(1) >/dev/null

build:
	$(call need,$(BUILD_NEEDS))
	$(call configure)
	@# Both libraries too, so that the build tree's CMake package
	@# (bmove_DIR=build) gives either kind.
	@cmake --build "$$BUILD_DIR" --target bmove-demo bmove_shared bmove_static

run: build
	@read -ra args <<<"$$ARGS"; "./$$BUILD_DIR/bmove-demo" "$${args[@]}"

test:
	$(call need,$(TEST_NEEDS))
	$(call configure,-DBMOVE_TESTS=ON)
	cmake --build "$$BUILD_DIR"
	ctest --preset release --test-dir "$$BUILD_DIR"

# The fast loop while working on the code: the unit tests of the routine and
# the program alone, without the install, consumer, package and release tests.
check:
	$(call need,$(BUILD_NEEDS) gtest)
	$(call configure,-DBMOVE_TESTS=ON)
	cmake --build "$$BUILD_DIR"
	ctest --preset check --test-dir "$$BUILD_DIR"

# make test-NAME: the preset NAME's workflow.
define preset_target
test-$(1):
	$$(call need,$$(NEEDS_$(1)))
	cmake --workflow --preset $(1)
endef
$(foreach preset,$(filter-out release windows-%,$(PRESETS)),$(eval $(call preset_target,$(preset))))
test-release: test

test-cross: $(ARCHES:%=test-cross-%)
test-cpus: $(CPUS:%=test-cpu-%)

# Windows: the suite built with MinGW-w64 and run under wine, in a Windows
# installation of its own, without a display; then the program's output
# beside the Linux build's.
WINE_PREFIX := $(CURDIR)/build-windows/wine
WINE_ENV     = env WINEPREFIX="$(WINE_PREFIX)" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
# The counts whose output bmove-demo.exe must write byte for byte as the
# Linux build does.
WINDOWS_COUNTS := 0 1 3 10 11 25 12345

test-windows: test-windows-static test-windows-shared
test-windows-static test-windows-shared: test-windows-%: build
	$(call need,$(NEEDS_windows-$*))
	@cmake --preset windows-$* >/dev/null
	cmake --build --preset windows-$*
	@# wine sets its installation up once, before the tests start many programs
	@# at once, and keeps its server running until they are done. Its first
	@# program starts wine's background services, which would hold on to that
	@# program's output: a program of no interest starts them, its output
	@# elsewhere.
	@[ -f "$(WINE_PREFIX)/system.reg" ] || { $(WINE_ENV) wine wineboot --init >/dev/null 2>&1 || \
	    [ -f "$(WINE_PREFIX)/system.reg" ]; }
	@$(WINE_ENV) wineserver -k >/dev/null 2>&1 || true; $(WINE_ENV) wineserver -w
	@set -e; $(WINE_ENV) wineserver -p </dev/null >/dev/null 2>&1; trap '$(WINE_ENV) wineserver -k' EXIT; \
	    $(WINE_ENV) wine cmd /c exit </dev/null >/dev/null 2>&1; \
	    ctest --preset windows-$*; \
	    for count in $(WINDOWS_COUNTS); do \
	        cmp <("./$$BUILD_DIR/bmove-demo" $$count) <($(WINE_ENV) wine build-windows/$*/bmove-demo.exe $$count) || \
	            { echo "bmove-demo.exe $$count: not the Linux build's bytes" >&2; exit 1; }; \
	    done; echo "bmove-demo.exe wrote the Linux build's bytes for $(WINDOWS_COUNTS)"

# The routine's libraries alone, with each compiler in each build type, for
# two cross architectures (riscv64's, for which the library writes its
# fixed-size moves out byte by byte, and ppc64el's) and with Debian's
# packaging flags (hardening=+all), where Debian's packages are: each link
# fails on anything the library needs from the C library; then no helper of
# the copy may be left out of line.
CALLS_BUILDS := $(foreach cxx,g++ clang++,$(foreach type,Debug Release RelWithDebInfo MinSizeRel,$(cxx):$(type))) \
                $(foreach arch,riscv64 ppc64el,$(foreach type,Debug Release RelWithDebInfo MinSizeRel,$(arch):$(type)))
library-calls:
	$(call need,$(BUILD_NEEDS) binutils clang++ riscv64-linux-gnu-g++ powerpc64le-linux-gnu-g++ ?dpkg-buildflags)
	@set -e; \
	check() { \
	    local dir=build-calls/$$1; shift; \
	    cmake -S . -B "$$dir" -DBMOVE_TESTS=OFF -DBMOVE_PROGRAMS=OFF -DCMAKE_MESSAGE_LOG_LEVEL=WARNING "$$@" >/dev/null; \
	    cmake --build "$$dir" --target bmove_shared bmove_static >/dev/null; \
	    nm=$$(sed -n 's/^CMAKE_NM:FILEPATH=//p' "$$dir/CMakeCache.txt"); \
	    cmake -DNM="$$nm" -DLIBRARIES="$$dir/libbmove.a" -P tests/bmove/no_out_of_line_helper.cmake; \
	}; \
	for build in $(CALLS_BUILDS); do \
	    compiler=$${build%:*} type=$${build#*:}; \
	    case $$compiler in \
	        *++) check "$$compiler-$$type" -DCMAKE_CXX_COMPILER="$$compiler" -DCMAKE_BUILD_TYPE="$$type" ;; \
	        *) check "$$compiler-$$type" -DCMAKE_BUILD_TYPE="$$type" \
	               -DCMAKE_TOOLCHAIN_FILE="$(CURDIR)/cmake/toolchains/$$(sed 's/^ppc64el$$/powerpc64le/' <<<"$$compiler")-linux-gnu.cmake" ;; \
	    esac; \
	done; \
	if command -v dpkg-buildflags >/dev/null; then for compiler in g++ clang++; do \
	    ( eval "$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"; \
	      CXXFLAGS="$$CXXFLAGS $$CPPFLAGS" check "$$compiler-debian" -DCMAKE_CXX_COMPILER="$$compiler" \
	          -DCMAKE_BUILD_TYPE=None ); \
	done; else echo "Debian's flags not tried: dpkg-buildflags is missing (apt-get install dpkg-dev)"; fi

# Throughput of bmove beside its reference (the moves in their defining order),
# memmove, memcpy and a byte loop; bmove beside memmove with the ranges at the
# same page offset, overlapping, and for random lengths; then the whole
# program beside an iostream version and two floors that do no formatting,
# on small and on huge pages.
BENCH_JSON        ?= build/bench/results.json
BENCH_VECTOR_JSON ?= build/bench/results-vector.json
BENCH_REPETITIONS ?= 5
# A command to run the benchmarks under, e.g. BENCH_PIN="taskset -c 7" on a
# machine shared with other work.
BENCH_PIN         ?=
BENCH_MIN_TIME    ?= 0.05
BENCH_FLAGS        = --benchmark_repetitions=$(BENCH_REPETITIONS) --benchmark_min_time=$(BENCH_MIN_TIME) \
                     --benchmark_enable_random_interleaving=true --benchmark_out_format=json
export BENCH_JSON BENCH_VECTOR_JSON BENCH_PIN

bench:
	$(call need,$(BUILD_NEEDS) benchmark python3)
	cmake --workflow --preset bench
	@echo "bmove beside memmove, memcpy and a byte loop (each result in build/bench/console.txt)"
	@echo "Google Benchmark's note 'Library was built as DEBUG' speaks of Debian's build of Google"
	@echo "Benchmark itself (without NDEBUG): it times bmove as built here, Release."
	@# A line at every twentieth of the runs: the whole takes minutes.
	set -o pipefail; runs=$$(./build/bench/bmove_bench --benchmark_list_tests | wc -l); \
	    $(BENCH_PIN) ./build/bench/bmove_bench $(BENCH_FLAGS) --benchmark_out="$$BENCH_JSON" | \
	    awk -v total=$$((runs * $(BENCH_REPETITIONS))) 'BEGIN { step = int(total / 20) + 1 } \
	        { print > "build/bench/console.txt" } \
	        / ns / && ++done % step == 0 { printf "  %d of %d measured\n", done, total; fflush() }' 
	python3 bench/report.py ratios "$$BENCH_JSON"
	@echo "The same against memmove kept off rep movsb (glibc's vector loop at every size):"
	GLIBC_TUNABLES=glibc.cpu.x86_rep_movsb_threshold=0x10000000 $(BENCH_PIN) ./build/bench/bmove_bench \
	    $(BENCH_FLAGS) --benchmark_filter='^(bmove|memmove)/apart/size:(4096|16384|65536|262144|1048576|67108864)/' \
	    --benchmark_out="$$BENCH_VECTOR_JSON" > /dev/null
	python3 bench/report.py ratios "$$BENCH_VECTOR_JSON"
	./build/bench/listing_bench --benchmark_repetitions=$(BENCH_REPETITIONS) \
	    --benchmark_report_aggregates_only=true
	python3 bench/compare_programs.py --build build

# bmove / memmove at 4 KiB and 1 MiB with the library built in each build type
# and inside a parent project that sets none, beside Release's.
bench-build-types:
	$(call need,$(BUILD_NEEDS) benchmark python3)
	python3 bench/build_types.py --jobs $(JOBS) $(if $(BENCH_PIN),--pin "$(BENCH_PIN)")

# Draws docs/throughput-PROCESSOR.svg from the last `make bench`, running it
# first if there is none; PROCESSOR names the processor in the file name
# (e.g. PROCESSOR=zen5), by default its name as CPUID gives it.
PROCESSOR ?=
plot:
	$(call need,gnuplot python3)
	@[ -f "$$BENCH_JSON" ] || $(MAKE) bench
	python3 bench/report.py plot "$$BENCH_JSON" $(if $(PROCESSOR),--out docs/throughput-$(PROCESSOR).svg)

# Each fuzzer for FUZZ_SECONDS, from the seeds in fuzz/corpus/ (new inputs
# collect in build-fuzz/corpus/); any crash or mismatch fails.
FUZZ_SECONDS ?= 60
# The forced rep movsb build exists on x86-64 only.
FUZZERS      := bmove bmove_single_target $(if $(filter x86_64,$(shell uname -m)),bmove_movsb) count listing
fuzz:
	$(call need,cmake ninja clang++ fuzzer-runtime)
	cmake --workflow --preset fuzz
	@set -e; for name in $(FUZZERS); do \
	    mkdir -p "build-fuzz/corpus/$$name" build-fuzz/artifacts; \
	    echo "fuzzing $$name for $(FUZZ_SECONDS) s"; \
	    "./build-fuzz/fuzz/$${name}_fuzz" -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	        -artifact_prefix="build-fuzz/artifacts/$$name-" \
	        "build-fuzz/corpus/$$name" "fuzz/corpus/$${name%%_*}" 2>"build-fuzz/$$name.log" \
	      || { tail -40 "build-fuzz/$$name.log"; exit 1; }; \
	    grep -E "stat::(number_of_executed_units|new_units_added)|cov:" "build-fuzz/$$name.log" | tail -3; \
	done
test-fuzz: fuzz

# The program under valgrind's memcheck: leaks and memory errors fail.
memcheck: build
	$(call need,valgrind)
	tests/demo/memcheck.sh "$$BUILD_DIR/bmove-demo"

# clang-tidy and cppcheck on src/, and the formatting of every source file.
SOURCES := $(wildcard include/*.h src/*/*.cpp src/*/*.h src/*/*/*.h src/*/*/*.cpp tests/*.h tests/*/*.h \
             tests/*/*.c tests/*/*.cpp bench/*.h bench/*.cpp fuzz/*.cpp tests/package/*/*.c*)
lint:
	$(call need,cmake ninja clang++ clang-tidy cppcheck clang-format)
	cmake --workflow --preset lint >/dev/null
	@# clang-tidy counts the warnings it left unshown in system headers: only
	@# what it finds in ours is printed.
	@set -o pipefail; clang-tidy --quiet -p build-lint src/*/*.cpp 2>&1 | \
	    { grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$$' || true; }
	@# cppcheck does not know vector types and takes a chunk's size for 1; the
	@# routine takes nothing from the C++ library, its algorithms included.
	@cppcheck --quiet --error-exitcode=1 --enable=warning,style,performance,portability \
	    --inline-suppr --std=c++20 --suppress=missingIncludeSystem --suppress=moduloofone:src/bmove/copy.h \
	    --suppress=useStlAlgorithm:src/bmove/* \
	    -I include -I src src
	@clang-format --dry-run --Werror $(SOURCES)
test-lint: lint

format:
	$(call need,clang-format)
	clang-format -i $(SOURCES)

# `cmake --install` under PREFIX (into DESTDIR, when given, for staging),
# replacing older copies of bmove's files; uninstall removes the files its
# install manifest lists (cmake/uninstall.cmake).
install: build
	@cmake --install "$$BUILD_DIR" --prefix="$$PREFIX"

uninstall:
	$(call need,cmake)
	@cmake -P cmake/uninstall.cmake

# The version at HEAD, from the committed public header: what `make dist`
# and `make package` build.
VERSION = $(shell git show HEAD:include/bmove.h 2>/dev/null | \
            sed -n 's/^\#define BMOVE_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$$/\2/p' | paste -s -d .)

# The source release build-dist/bmove-VERSION.tar.gz (DIST_DIR): the files
# of the last commit, dated as it is, the same bytes on every run.
DIST_DIR ?= build-dist
$(call folder_default,DIST_DIR,build-dist)
export DIST_DIR
dist:
	$(call need,git)
	@git diff --quiet HEAD -- 2>/dev/null || \
	    echo "make: uncommitted changes are left out of the tarball: it holds the last commit" >&2
	@version='$(VERSION)'; [ -n "$$version" ] || { echo "make: no version in the committed bmove.h" >&2; exit 1; }; \
	    mkdir -p -- "$$DIST_DIR"; \
	    git archive --format=tar --prefix="bmove-$$version/" HEAD | gzip -n -9 >"$$DIST_DIR/bmove-$$version.tar.gz"; \
	    echo "$$DIST_DIR/bmove-$$version.tar.gz"

# The source release unpacked in build-dist/check/ and built there, its
# unit tests run: the whole suite has run on the same files already.
distcheck: dist
	@rm -rf -- "$$DIST_DIR/check"
	@mkdir -p -- "$$DIST_DIR/check"
	tar -xzf "$$DIST_DIR/bmove-$(VERSION).tar.gz" -C "$$DIST_DIR/check"
	$(MAKE) -C "$$DIST_DIR/check/bmove-$(VERSION)" check JOBS=$(JOBS)

# The Debian packages, into PACKAGE_DIR (build-package), beside what is
# there; lintian and blhc on them; their autopkgtest (debian/package.sh).
PACKAGE_DIR ?= build-package
export PACKAGE_DIR JOBS
package:
	$(call need,$(BUILD_NEEDS) git dpkg-buildpackage dh build-essential ?gtest)
	@bash debian/package.sh build
package-lint:
	$(call need,$(BUILD_NEEDS) git dpkg-buildpackage dh build-essential ?gtest lintian blhc)
	@bash debian/package.sh lint
package-test:
	$(call need,$(BUILD_NEEDS) git dpkg-buildpackage dh build-essential ?gtest autopkgtest)
	@bash debian/package.sh test

# Every build folder the presets and targets make, whatever BUILD_DIR,
# PACKAGE_DIR or DIST_DIR name: those are left.
clean:
	rm -rf -- build build-debug build-clang build-sanitize build-tsan build-msan build-cross build-cpu \
	    build-windows build-musl build-fuzz build-lint build-calls build-package build-dist build-types
