# Thin wrapper over CMake. `make run ARGS=25` builds and runs the program,
# `make test` builds and runs every test, `make check` the unit tests alone.

BUILD_DIR    ?= build
SANITIZE_DIR ?= build-sanitize
TSAN_DIR     ?= build-tsan
MSAN_DIR     ?= build-msan
CLANG_DIR    ?= build-clang
DEBUG_DIR    ?= build-debug
CALLS_DIR    ?= build-calls
PACKAGE_DIR  ?= build-package
DIST_DIR     ?= build-dist
FUZZ_DIR     ?= build-fuzz
LINT_DIR     ?= build-lint
PREFIX       ?= /usr/local
DESTDIR      ?=
ARGS         ?= 25
JOBS         ?= $(shell nproc 2>/dev/null || echo 2)
# CI turns warnings into errors.
WERROR       ?= $(if $(CI),ON,OFF)

FUZZ_SECONDS ?= 60
# The forced rep movsb build exists on x86-64 only.
FUZZERS      := bmove bmove_single_target $(if $(filter x86_64,$(shell uname -m)),bmove_movsb) count listing

BENCH_JSON        ?= $(BUILD_DIR)/bench/results.json
BENCH_VECTOR_JSON ?= $(BUILD_DIR)/bench/results-vector.json
BENCH_REPETITIONS ?= 5
# A command to run the benchmarks under, e.g. BENCH_PIN="taskset -c 7" on a
# machine shared with other work.
BENCH_PIN         ?=
BENCH_MIN_TIME    ?= 0.05
BENCH_FLAGS        = --benchmark_repetitions=$(BENCH_REPETITIONS) --benchmark_min_time=$(BENCH_MIN_TIME) \
                     --benchmark_enable_random_interleaving=true --benchmark_out_format=json

SOURCES := $(wildcard include/*.h src/*/*.cpp src/*/*.h tests/*.h tests/*/*.h tests/*/*.c tests/*/*.cpp bench/*.h bench/*.cpp fuzz/*.cpp \
             tests/package/*/*.c*)

# The routine's libraries: what `make install` needs beside the program.
LIBRARIES := bmove_shared bmove_static
# The builds in which the routine must call nothing from the C library.
COMPILERS   := g++ clang++
BUILD_TYPES := Debug Release RelWithDebInfo MinSizeRel
# And with two cross compilers (Debian names): riscv64's, for which the
# library writes its fixed-size moves out byte by byte, and ppc64el's.
CALLS_ARCHES ?= riscv64 ppc64el

# Cross builds, run under qemu-user: make test-cross ARCHES="aarch64 s390x i686",
# each architecture by its Debian name.
CROSS_DIR ?= build-cross
ARCHES    ?= aarch64 s390x i686 riscv64 ppc64el
# Cross builds for 64-bit Windows (MinGW-w64), static and DLL, run under wine
# in a Windows installation of its own (WINE_PREFIX), without a display.
WINDOWS_DIR ?= build-windows
WINE_PREFIX ?= $(abspath $(WINDOWS_DIR))/wine
WINE_ENV     = env WINEPREFIX=$(WINE_PREFIX) WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
# The counts whose output bmove-demo.exe must write byte for byte as the
# Linux build does.
WINDOWS_COUNTS := 0 1 3 10 11 25 12345
# Both builds test the static library and the DLL alike (the library's
# tests link the archive, its checks read both); the DLL build runs only
# what differs in it: the program, linked to the DLL.
WINDOWS_TARGETS_shared := bmove-demo demo_test
WINDOWS_TESTS_shared   := -R '^Demo\.'
# Under wine a copy past 2 GiB takes a minute or more: it runs for the
# variant this processor gets, not again for each forced variant (as it does
# natively, in make test).
WINDOWS_TESTS_static   := -E '^[a-z0-9_]+\.Bmove\.CopiesLengthsBeyondTwoGiB$$'

# bmove built against musl's headers, and C programs linked to it by musl-gcc.
MUSL_DIR ?= build-musl

# The x86-64 build on emulated processors that lack the wider instruction
# sets, each with the bmove variant it must get: make test-cpus CPUS=Haswell.
CPU_DIR   ?= build-cpu
CPUS      ?= Haswell Nehalem
# qemu -cpu models, less the features qemu cannot emulate (it warns about each
# on every start, into the output the tests check).
QEMU_CPU_Haswell   := Haswell-noTSX,-pcid,-x2apic,-tsc-deadline,-invpcid
QEMU_CPU_Nehalem   := Nehalem
BMOVE_FOR_Haswell  := avx2
BMOVE_FOR_Nehalem  := baseline
# The qemu-user emulator of each architecture.
QEMU_aarch64 := qemu-aarch64
QEMU_s390x   := qemu-s390x
QEMU_i686    := qemu-i386
QEMU_riscv64 := qemu-riscv64
QEMU_ppc64el := qemu-ppc64le
# The GNU triple of each, where it is not the Debian name's: the compiler's
# prefix and its toolchain file's name.
TRIPLE_ppc64el := powerpc64le-linux-gnu
triple = $(or $(TRIPLE_$(1)),$(1)-linux-gnu)

# The version, from the public header.
VERSION := $(shell sed -n 's/^\#define BMOVE_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$$/\2/p' include/bmove.h | \
             paste -s -d .)

MAKEFLAGS += --no-print-directory
SHELL := /bin/bash

# $(call need,NAME...): makes sure the tools NAME... (rows of the table in
# cmake/need.sh) are there, installing what is missing with apt-get when this
# user may, or stops naming the command that installs it.
need = @bash cmake/need.sh $(foreach name,$(1),'$(name)')
BUILD_NEEDS   := cmake c++
# The whole suite: GoogleTest, and what the consumer, package and release
# tests use (those of the Debian packages only where Debian's packages are).
TEST_NEEDS    := $(BUILD_NEEDS) gtest pkg-config git ?dpkg-buildpackage ?dh ?build-essential ?hardening-check
# The package build runs the unit tests (but with DEB_BUILD_OPTIONS=nocheck).
PACKAGE_NEEDS := $(BUILD_NEEDS) dpkg-buildpackage dh build-essential $(if $(findstring nocheck,$(DEB_BUILD_OPTIONS)),,gtest)
# $(call quote,TEXT): TEXT as one word for the shell, whatever it holds.
quote = '$(subst ','\'',$(1))'
# CMake 3.25 scripts cannot fail quietly: the install's and uninstall's say
# why on a line of their own, then fail with an empty message, whose trace
# this drops.
QUIET_CMAKE_FAILURE = sed -u -n -e '/^CMake Error at .* (message):$$/{N;/\n\(Call Stack .*\)\?$$/{:drop' -e 'n;bdrop' -e '};};p'

CMAKE_CONFIGURE = cmake -S . -DCMAKE_BUILD_TYPE=Release -DBMOVE_WERROR=$(WERROR)

.PHONY: all tools build run check test test-sanitize test-tsan test-msan test-clang test-debug test-cross test-cpus \
        test-windows test-musl library-calls bench bench-build-types plot fuzz memcheck lint format install uninstall \
        package package-lint package-test dist distcheck clean

all: build

tools:
	$(call need,$(BUILD_NEEDS))

build:
	$(call need,$(BUILD_NEEDS))
	@$(CMAKE_CONFIGURE) -B $(BUILD_DIR) >/dev/null
	@# Both libraries too, so that the build tree's CMake package
	@# (bmove_DIR=build) gives either kind.
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target bmove-demo $(LIBRARIES)

run: build
	./$(BUILD_DIR)/bmove-demo $(ARGS)

# $(call suite,DIR,CMAKE OPTIONS[,CTEST OPTIONS]): builds the whole suite in
# DIR and runs it, or the tests the ctest options choose.
define suite
	@cmake -S . -B $(1) -DBMOVE_WERROR=$(WERROR) -DBMOVE_TESTS=ON $(2) >/dev/null
	@cmake --build $(1) -j $(JOBS)
	cd $(1) && ctest --output-on-failure -j $(JOBS) $(3)
endef

test:
	$(call need,$(TEST_NEEDS))
	$(call suite,$(BUILD_DIR),-DCMAKE_BUILD_TYPE=Release)

# The fast loop while working on the code: the unit tests of the routine and
# the program alone, without the install, consumer, package and release tests.
check:
	$(call need,$(BUILD_NEEDS) gtest)
	$(call suite,$(BUILD_DIR),-DCMAKE_BUILD_TYPE=Release,-L unit)

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	$(call need,$(TEST_NEEDS))
	$(call suite,$(SANITIZE_DIR),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBMOVE_SANITIZE=ON)

# The whole suite built with clang and ThreadSanitizer, the library included.
test-tsan:
	$(call need,$(TEST_NEEDS) clang++ fuzzer-runtime)
	$(call suite,$(TSAN_DIR),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBMOVE_SANITIZE_THREAD=ON \
	    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)

# A C program calling the library, both built with clang and MemorySanitizer
# (which needs every object instrumented: GoogleTest is not).
MSAN_FLAGS := -fsanitize=memory -fsanitize-memory-track-origins -fno-omit-frame-pointer
test-msan:
	$(call need,$(BUILD_NEEDS) clang++ fuzzer-runtime)
	@cmake -S . -B $(MSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBMOVE_WERROR=$(WERROR) \
	    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$(MSAN_FLAGS)" \
	    -DBMOVE_TESTS=OFF -DBMOVE_PROGRAMS=OFF -DBMOVE_INSTALL=OFF >/dev/null
	@cmake --build $(MSAN_DIR) -j $(JOBS) --target bmove_static
	clang -std=c99 -O1 -g -Wall -Wextra -Wpedantic $(if $(filter ON,$(WERROR)),-Werror) $(MSAN_FLAGS) \
	    -Iinclude -Isrc tests/bmove/sanitized_caller.c $(MSAN_DIR)/libbmove.a -o $(MSAN_DIR)/sanitized_caller
	./$(MSAN_DIR)/sanitized_caller

# The whole suite cross-built for each of ARCHES and run under qemu-user.
test-cross: $(ARCHES:%=test-cross-%)

test-cross-%:
	$(call need,$(BUILD_NEEDS) $(call triple,$*)-g++ $(QEMU_$*) gtest-sources)
	$(call suite,$(CROSS_DIR)/$*,-DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/$(call triple,$*).cmake)

# The whole suite cross-built for Windows with MinGW-w64, the program linked
# to the static library and to the DLL, run under wine; then the program's
# output beside the Linux build's.
test-windows: test-windows-static test-windows-shared

test-windows-%: build
	$(call need,$(BUILD_NEEDS) x86_64-w64-mingw32-g++-posix wine gtest-sources)
	@cmake -S . -B $(WINDOWS_DIR)/$* -DBMOVE_WERROR=$(WERROR) -DBMOVE_TESTS=ON -DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake -DBMOVE_WINE_PREFIX=$(WINE_PREFIX) \
	    -DBUILD_SHARED_LIBS=$(if $(filter shared,$*),ON,OFF) >/dev/null
	@cmake --build $(WINDOWS_DIR)/$* -j $(JOBS) $(if $(WINDOWS_TARGETS_$*),--target $(WINDOWS_TARGETS_$*))
	@# wine sets its installation up once, before the tests start many programs
	@# at once, and keeps its server running until they are done. Its first
	@# program starts wine's background services, which would hold on to that
	@# program's output: a program of no interest starts them, its output
	@# elsewhere.
	@[ -f $(WINE_PREFIX)/system.reg ] || { $(WINE_ENV) wine wineboot --init >/dev/null 2>&1 || \
	    [ -f $(WINE_PREFIX)/system.reg ]; }
	@# Any server of this installation's (the set-up's, say) goes first.
	@$(WINE_ENV) wineserver -k >/dev/null 2>&1 || true; $(WINE_ENV) wineserver -w
	@set -e; $(WINE_ENV) wineserver -p </dev/null >/dev/null 2>&1; trap '$(WINE_ENV) wineserver -k' EXIT; \
	    $(WINE_ENV) wine cmd /c exit </dev/null >/dev/null 2>&1; \
	    cd $(WINDOWS_DIR)/$* && ctest --output-on-failure -j $(JOBS) $(WINDOWS_TESTS_$*); cd $(CURDIR); \
	    for count in $(WINDOWS_COUNTS); do \
	        cmp <(./$(BUILD_DIR)/bmove-demo $$count) <($(WINE_ENV) wine $(WINDOWS_DIR)/$*/bmove-demo.exe $$count) || \
	            { echo "bmove-demo.exe $$count: not the Linux build's bytes" >&2; exit 1; }; \
	    done; echo "bmove-demo.exe wrote the Linux build's bytes for $(WINDOWS_COUNTS)"

# The library built against musl (Alpine's C library) and C programs linked
# to it statically, dynamically and as a static PIE, each checking its copies
# against the definition; the static ones the variant the library chose.
test-musl:
	$(call need,$(BUILD_NEEDS) musl-gcc)
	@cmake -S tests/musl -B $(MUSL_DIR) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchains/x86_64-linux-musl.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DBMOVE_WERROR=$(WERROR) >/dev/null
	@cmake --build $(MUSL_DIR) -j $(JOBS)
	cd $(MUSL_DIR) && ctest --output-on-failure -j $(JOBS)
	@./$(MUSL_DIR)/copy_check_static | tail -1

# The whole suite on each of CPUS, emulated by qemu-x86_64.
test-cpus: $(CPUS:%=test-cpu-%)

test-cpu-%:
	$(call need,$(BUILD_NEEDS) qemu-x86_64 gtest-sources)
	$(call suite,$(CPU_DIR)/$*,-DCMAKE_BUILD_TYPE=Release \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-emulated-cpu.cmake \
	    -DBMOVE_EMULATED_CPU=$(or $(QEMU_CPU_$*),$*) -DBMOVE_EXPECTED_VARIANT=$(BMOVE_FOR_$*))

# The whole suite built with clang (the Debian packages, built with Debian's
# compiler whatever the suite's, are left to `make test`).
test-clang:
	$(call need,$(TEST_NEEDS) clang++)
	$(call suite,$(CLANG_DIR),-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
	    -DBMOVE_TEST_PACKAGES=OFF)

# The whole suite as a Debug build, the program linked to the shared library
# (the Debian packages left to `make test`).
test-debug:
	$(call need,$(TEST_NEEDS))
	$(call suite,$(DEBUG_DIR),-DCMAKE_BUILD_TYPE=Debug -DBUILD_SHARED_LIBS=ON -DBMOVE_TEST_PACKAGES=OFF)

# The routine's libraries alone, with each compiler in each build type and
# once more with Debian's packaging flags (dpkg-buildflags, hardening=+all,
# where Debian's packages are), each checked for anything it needs from the
# C library and for helpers of the copy left out of line.
library-calls:
	$(call need,$(BUILD_NEEDS) clang++ ?dpkg-buildflags)
	@set -e; failed=0; \
	check() { \
	    tools=$${2:+$$2-}; \
	    cmake --build $$1 -j $(JOBS) --target $(LIBRARIES) >/dev/null; \
	    cmake -DNM=$${tools}nm -DREADELF=$${tools}readelf "-DLIBRARIES=$$1/libbmove.a;$$1/libbmove.so" \
	        -P tests/bmove/no_library_copy.cmake >$$1/calls.log 2>&1 || failed=1; \
	    cmake -DNM=$${tools}nm "-DLIBRARIES=$$1/libbmove.a" \
	        -P tests/bmove/no_out_of_line_helper.cmake >>$$1/calls.log 2>&1 || failed=1; \
	    grep -E "no call|needs|calls|names|helper|^  " $$1/calls.log; \
	}; \
	for cxx in $(COMPILERS); do for type in $(BUILD_TYPES); do \
	    dir=$(CALLS_DIR)/$$cxx-$$type; \
	    cmake -S . -B $$dir -DCMAKE_CXX_COMPILER=$$cxx -DCMAKE_BUILD_TYPE=$$type \
	        -DBMOVE_WERROR=$(WERROR) -DBMOVE_TESTS=OFF >/dev/null; \
	    check $$dir; \
	done; done; \
	for arch_triple in $(foreach arch,$(CALLS_ARCHES),$(arch):$(call triple,$(arch))); do \
	    triple=$${arch_triple#*:}; \
	    for type in $(BUILD_TYPES); do \
	        dir=$(CALLS_DIR)/$${arch_triple%%:*}-$$type; \
	        cmake -S . -B $$dir -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/$$triple.cmake -DCMAKE_BUILD_TYPE=$$type \
	            -DBMOVE_WERROR=$(WERROR) -DBMOVE_TESTS=OFF >/dev/null; \
	        check $$dir $$triple; \
	    done; \
	done; \
	if command -v dpkg-buildflags >/dev/null; then for cxx in $(COMPILERS); do \
	    dir=$(CALLS_DIR)/$$cxx-debian; \
	    ( eval "$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"; \
	      CXXFLAGS="$$CXXFLAGS $$CPPFLAGS" cmake -S . -B $$dir -DCMAKE_CXX_COMPILER=$$cxx \
	        -DCMAKE_BUILD_TYPE=None -DBMOVE_WERROR=$(WERROR) -DBMOVE_TESTS=OFF >/dev/null ); \
	    check $$dir; \
	done; else echo "Debian's flags not tried: dpkg-buildflags is missing (apt-get install dpkg-dev)"; fi; \
	exit $$failed

# Throughput of bmove beside its reference (the moves in their defining order),
# memmove, memcpy and a byte loop; bmove beside memmove with the ranges at the
# same page offset, overlapping, and for random lengths; then the whole program beside an iostream
# version and two floors that do no formatting, on small and on huge pages.
bench:
	$(call need,$(BUILD_NEEDS) benchmark python3)
	@$(CMAKE_CONFIGURE) -B $(BUILD_DIR) -DBMOVE_BENCH=ON >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target bmove_bench bmove-demo demo_with_iostream demo_floor \
	    demo_floor_huge_pages listing_bench
	$(BENCH_PIN) ./$(BUILD_DIR)/bench/bmove_bench $(BENCH_FLAGS) --benchmark_out=$(BENCH_JSON) \
	    > $(BUILD_DIR)/bench/console.txt
	python3 bench/report.py ratios $(BENCH_JSON)
	@echo "The same against memmove kept off rep movsb (glibc's vector loop at every size):"
	GLIBC_TUNABLES=glibc.cpu.x86_rep_movsb_threshold=0x10000000 $(BENCH_PIN) ./$(BUILD_DIR)/bench/bmove_bench \
	    $(BENCH_FLAGS) --benchmark_filter='^(bmove|memmove)/size:(4096|16384|65536|262144|1048576|67108864)/' \
	    --benchmark_out=$(BENCH_VECTOR_JSON) > /dev/null
	python3 bench/report.py ratios $(BENCH_VECTOR_JSON)
	./$(BUILD_DIR)/bench/listing_bench --benchmark_repetitions=$(BENCH_REPETITIONS) \
	    --benchmark_report_aggregates_only=true
	python3 bench/compare_programs.py --build $(BUILD_DIR)

# bmove / memmove at 4 KiB and 1 MiB with the library built in each build type
# and inside a parent project that sets none, beside Release's (~5 minutes).
bench-build-types:
	$(call need,$(BUILD_NEEDS) benchmark python3)
	python3 bench/build_types.py --jobs $(JOBS) $(if $(BENCH_PIN),--pin "$(BENCH_PIN)")

# Draws docs/throughput-PROCESSOR.svg from the last `make bench`, running it
# first if there is none; PROCESSOR names the processor in the file name
# (e.g. PROCESSOR=zen5), by default its name as CPUID gives it.
PROCESSOR ?=
plot:
	$(call need,gnuplot python3)
	@[ -f $(BENCH_JSON) ] || $(MAKE) bench
	python3 bench/report.py plot $(BENCH_JSON) $(if $(PROCESSOR),--out docs/throughput-$(PROCESSOR).svg)

# Each fuzzer for FUZZ_SECONDS, from the seeds in fuzz/corpus/ (new inputs
# collect in $(FUZZ_DIR)/corpus/); any crash or mismatch fails.
fuzz:
	$(call need,cmake clang++ fuzzer-runtime)
	@CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBMOVE_WERROR=$(WERROR) \
	    -DBMOVE_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(FUZZERS:%=%_fuzz)
	@set -e; for name in $(FUZZERS); do \
	    mkdir -p $(FUZZ_DIR)/corpus/$$name $(FUZZ_DIR)/artifacts; \
	    echo "fuzzing $$name for $(FUZZ_SECONDS) s"; \
	    ./$(FUZZ_DIR)/fuzz/$${name}_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	        -artifact_prefix=$(FUZZ_DIR)/artifacts/$$name- \
	        $(FUZZ_DIR)/corpus/$$name fuzz/corpus/$${name%%_*} 2>$(FUZZ_DIR)/$$name.log \
	      || { tail -40 $(FUZZ_DIR)/$$name.log; exit 1; }; \
	    grep -E "stat::(number_of_executed_units|new_units_added)|cov:" $(FUZZ_DIR)/$$name.log | tail -3; \
	done

# The program under valgrind's memcheck: leaks and memory errors fail.
memcheck: build
	$(call need,valgrind)
	tests/demo/memcheck.sh $(BUILD_DIR)/bmove-demo

# clang-tidy and cppcheck on src/, and the formatting of every source file.
lint:
	$(call need,cmake clang++ clang-tidy cppcheck clang-format)
	@CXX=clang++ cmake -S . -B $(LINT_DIR) -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
	@# clang-tidy counts the warnings it left unshown in system headers: only
	@# what it finds in ours is printed.
	@set -o pipefail; clang-tidy --quiet -p $(LINT_DIR) src/*/*.cpp 2>&1 | \
	    { grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$$' || true; }
	@# cppcheck does not know vector types and takes a chunk's size for 1.
	@cppcheck --quiet --error-exitcode=1 --enable=warning,style,performance,portability \
	    --inline-suppr --std=c++20 --suppress=missingIncludeSystem --suppress=moduloofone:src/bmove/copy.h \
	    -I include -I src src
	@clang-format --dry-run --Werror $(SOURCES)

format:
	$(call need,clang-format)
	clang-format -i $(SOURCES)

# Installs under PREFIX (into DESTDIR, when given, for staging), in the
# folders GNUInstallDirs names for that prefix; says whether programs will
# find the shared library there; it overwrites no file that it did not put
# there.
install:
	$(call need,$(BUILD_NEEDS))
	@$(CMAKE_CONFIGURE) -B $(call quote,$(BUILD_DIR)) -DCMAKE_INSTALL_PREFIX=$(call quote,$(PREFIX)) >/dev/null
	@cmake --build $(call quote,$(BUILD_DIR)) -j $(JOBS) --target bmove-demo $(LIBRARIES)
	@set -o pipefail; { DESTDIR=$(call quote,$(DESTDIR)) cmake --install $(call quote,$(BUILD_DIR)) \
	    2>&1 >&3 | $(QUIET_CMAKE_FAILURE) >&2; } 3>&1

# Takes away what `make install` with the same PREFIX and DESTDIR put there,
# as far as it is still as the install left it; refuses when this build made
# no such install.
uninstall:
	$(call need,cmake)
	@set -o pipefail; { DESTDIR=$(call quote,$(DESTDIR)) cmake -DRECORD=$(call quote,$(BUILD_DIR)/install-record.txt) \
	    -DPREFIX=$(call quote,$(PREFIX)) -P cmake/uninstall.cmake 2>&1 >&3 | $(QUIET_CMAKE_FAILURE) >&2; } 3>&1

# The Debian source package and the packages libbmove1, libbmove-dev and
# bmove-demo (the program linked to the shared library), with their -dbgsym
# packages, built as Debian builds them: the release tarball (`make dist`) as
# the orig tarball, unpacked, debian/ beside it, then dpkg-buildpackage. Both
# come from the last commit, as the release does: uncommitted changes are
# left out. Everything lands in $(PACKAGE_DIR)/, with the build's log.
PACKAGE_LOG = $(PACKAGE_DIR)/bmove_$(VERSION)_build.log

package:
	$(call need,$(PACKAGE_NEEDS) git)
	@[ -f debian/changelog ] || \
	    { echo "make: no debian/ folder: the packages are built from a git checkout, not a release" >&2; exit 1; }
	@packaged=$$(dpkg-parsechangelog -S Version); [ "$${packaged%-*}" = "$(VERSION)" ] || \
	    { echo "make: debian/changelog packages $$packaged, bmove.h is $(VERSION): add a changelog entry" >&2; exit 1; }
	@rm -rf $(PACKAGE_DIR)
	@$(MAKE) dist DIST_DIR=$(PACKAGE_DIR) >/dev/null
	@mv $(PACKAGE_DIR)/bmove-$(VERSION).tar.gz $(PACKAGE_DIR)/bmove_$(VERSION).orig.tar.gz
	@tar -xzf $(PACKAGE_DIR)/bmove_$(VERSION).orig.tar.gz -C $(PACKAGE_DIR)
	@# debian/ is kept out of the release: taken from the commit's tree itself.
	@git archive --format=tar --prefix=debian/ HEAD:debian | tar -xf - -C $(PACKAGE_DIR)/bmove-$(VERSION)
	set -o pipefail; cd $(PACKAGE_DIR)/bmove-$(VERSION) && \
	    dpkg-buildpackage -us -uc -j$(JOBS) 2>&1 | tee $(abspath $(PACKAGE_LOG))
	@ls $(PACKAGE_DIR)/*.dsc $(PACKAGE_DIR)/*.deb $(PACKAGE_DIR)/*.changes

# The packages built afresh, then lintian on the source package and the
# binary packages (any error or warning fails), and blhc on the build's log
# (any compile or link line without Debian's flags fails, but the routine's:
# debian/rules says why).
package-lint:
	$(call need,lintian blhc)
	@$(MAKE) package
	lintian --fail-on error,warning --display-info $(PACKAGE_DIR)/*.changes
	blhc --debian --all $(PACKAGE_LOG)

# The packages' own tests (debian/tests) run by autopkgtest on the packages
# `make package` built last (built first if there are none). autopkgtest's
# null server installs them on this very machine, so this is for a machine
# you can throw away, such as CI's: it needs root, refuses where bmove's
# packages are installed already, and purges them again afterwards.
BMOVE_PACKAGES := libbmove1 libbmove-dev bmove-demo

package-test:
	$(call need,autopkgtest)
	@[ "$$(id -u)" = 0 ] || \
	    { echo "make: package-test installs the packages on this machine: run it as root, on one you can throw away" >&2; exit 1; }
	@if dpkg-query -W -f '$${Status}\n' $(BMOVE_PACKAGES) 2>/dev/null | grep -q ' installed$$'; then \
	    echo "make: bmove's packages are installed on this machine already: autopkgtest would replace them" >&2; exit 1; fi
	@ls $(PACKAGE_DIR)/*.changes >/dev/null 2>&1 || $(MAKE) package
	@rm -rf $(PACKAGE_DIR)/autopkgtest
	autopkgtest --output-dir $(PACKAGE_DIR)/autopkgtest $(PACKAGE_DIR)/*.changes -- null; status=$$?; \
	    installed=$$(dpkg-query -W -f '$${Package} $${Status}\n' $(BMOVE_PACKAGES) 2>/dev/null | \
	        awk '/ installed$$/ { print $$1 }'); \
	    [ -z "$$installed" ] || dpkg --purge $$installed >/dev/null; exit $$status

# The source release $(DIST_DIR)/bmove-VERSION.tar.gz: the files of the last
# commit, dated as it is, the same bytes on every run.
dist:
	$(call need,git)
	@git diff --quiet HEAD -- 2>/dev/null || \
	    echo "make: uncommitted changes are left out of the tarball: it holds the last commit" >&2
	@mkdir -p $(DIST_DIR)
	git archive --format=tar --prefix=bmove-$(VERSION)/ HEAD | gzip -n -9 > $(DIST_DIR)/bmove-$(VERSION).tar.gz
	@echo $(DIST_DIR)/bmove-$(VERSION).tar.gz

# The source release unpacked in $(DIST_DIR)/check/ and its whole suite run
# there.
distcheck: dist
	@rm -rf $(DIST_DIR)/check
	@mkdir -p $(DIST_DIR)/check
	tar -xzf $(DIST_DIR)/bmove-$(VERSION).tar.gz -C $(DIST_DIR)/check
	$(MAKE) -C $(DIST_DIR)/check/bmove-$(VERSION) test JOBS=$(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(TSAN_DIR) $(MSAN_DIR) $(CLANG_DIR) $(DEBUG_DIR) $(CALLS_DIR) $(PACKAGE_DIR) $(DIST_DIR) \
	    $(CROSS_DIR) $(CPU_DIR) $(WINDOWS_DIR) $(MUSL_DIR) $(FUZZ_DIR) $(LINT_DIR) build-types
