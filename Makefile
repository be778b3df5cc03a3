# Thin wrapper over CMake. `make run ARGS=25` builds and runs the program,
# `make test` builds and runs every test.

BUILD_DIR    ?= build
SANITIZE_DIR ?= build-sanitize
FUZZ_DIR     ?= build-fuzz
LINT_DIR     ?= build-lint
PREFIX       ?= /usr/local
ARGS         ?= 25
JOBS         ?= $(shell nproc 2>/dev/null || echo 2)
# CI turns warnings into errors.
WERROR       ?= $(if $(CI),ON,OFF)

FUZZ_SECONDS ?= 60
FUZZERS      := bmove count listing

BENCH_JSON        ?= $(BUILD_DIR)/bench/results.json
BENCH_VECTOR_JSON ?= $(BUILD_DIR)/bench/results-vector.json
BENCH_REPETITIONS ?= 5
BENCH_MIN_TIME    ?= 0.05
BENCH_FLAGS        = --benchmark_repetitions=$(BENCH_REPETITIONS) --benchmark_min_time=$(BENCH_MIN_TIME) \
                     --benchmark_enable_random_interleaving=true --benchmark_out_format=json

SOURCES := $(wildcard src/*.cpp src/*.h tests/*.cpp bench/*.cpp fuzz/*.cpp tests/consumer/*.cpp)

MAKEFLAGS += --no-print-directory

CMAKE_CONFIGURE = cmake -S . -DCMAKE_BUILD_TYPE=Release -DBMOVE_WERROR=$(WERROR)

.PHONY: all tools build run test test-sanitize bench plot fuzz memcheck lint format install clean

all: build

tools:
	@command -v cmake >/dev/null 2>&1 || { echo "make: cmake is missing: install it with 'apt-get install cmake'" >&2; exit 1; }
	@command -v c++ >/dev/null 2>&1 || command -v g++ >/dev/null 2>&1 || { echo "make: no C++ compiler: install one with 'apt-get install g++'" >&2; exit 1; }

build: tools
	@$(CMAKE_CONFIGURE) -B $(BUILD_DIR) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target bmove-demo

run: build
	./$(BUILD_DIR)/bmove-demo $(ARGS)

test: tools
	@$(CMAKE_CONFIGURE) -B $(BUILD_DIR) -DBMOVE_TESTS=ON >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: tools
	@cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBMOVE_WERROR=$(WERROR) \
	    -DBMOVE_SANITIZE=ON -DBMOVE_TESTS=ON >/dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && ctest --output-on-failure -j $(JOBS)

# Throughput of bmove beside its reference (the moves in their defining order),
# memmove, memcpy and a byte loop, then the whole program beside an iostream
# version and two floors that do no formatting, on small and on huge pages.
bench: tools
	@command -v python3 >/dev/null 2>&1 || { echo "make: python3 is missing: install it with 'apt-get install python3'" >&2; exit 1; }
	@$(CMAKE_CONFIGURE) -B $(BUILD_DIR) -DBMOVE_BENCH=ON >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target bmove_bench bmove-demo demo_with_iostream demo_floor \
	    demo_floor_huge_pages
	./$(BUILD_DIR)/bench/bmove_bench $(BENCH_FLAGS) --benchmark_out=$(BENCH_JSON) \
	    > $(BUILD_DIR)/bench/console.txt
	python3 bench/report.py ratios $(BENCH_JSON)
	@echo "The same against memmove kept off rep movsb (glibc's vector loop at every size):"
	GLIBC_TUNABLES=glibc.cpu.x86_rep_movsb_threshold=0x10000000 ./$(BUILD_DIR)/bench/bmove_bench \
	    $(BENCH_FLAGS) --benchmark_filter='^(bmove|memmove)/size:(4096|16384|65536|262144|1048576|67108864)/' \
	    --benchmark_out=$(BENCH_VECTOR_JSON) > /dev/null
	python3 bench/report.py ratios $(BENCH_VECTOR_JSON)
	python3 bench/compare_programs.py --build $(BUILD_DIR)

# Redraws docs/throughput.svg from the last `make bench`, running it first if
# there is none.
plot:
	@command -v gnuplot >/dev/null 2>&1 || { echo "make: gnuplot is missing: install it with 'apt-get install gnuplot-nox'" >&2; exit 1; }
	@[ -f $(BENCH_JSON) ] || $(MAKE) bench
	python3 bench/report.py plot $(BENCH_JSON) --out docs/throughput.svg

# Each fuzzer for FUZZ_SECONDS, from the seeds in fuzz/corpus/ (new inputs
# collect in $(FUZZ_DIR)/corpus/); any crash or mismatch fails.
fuzz: tools
	@command -v clang++ >/dev/null 2>&1 || { echo "make: clang++ is missing: install it with 'apt-get install clang libclang-rt-dev'" >&2; exit 1; }
	@CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBMOVE_WERROR=$(WERROR) \
	    -DBMOVE_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(FUZZERS:%=%_fuzz)
	@set -e; for name in $(FUZZERS); do \
	    mkdir -p $(FUZZ_DIR)/corpus/$$name $(FUZZ_DIR)/artifacts; \
	    echo "fuzzing $$name for $(FUZZ_SECONDS) s"; \
	    ./$(FUZZ_DIR)/fuzz/$${name}_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	        -artifact_prefix=$(FUZZ_DIR)/artifacts/$$name- \
	        $(FUZZ_DIR)/corpus/$$name fuzz/corpus/$$name 2>$(FUZZ_DIR)/$$name.log \
	      || { tail -40 $(FUZZ_DIR)/$$name.log; exit 1; }; \
	    grep -E "stat::(number_of_executed_units|new_units_added)|cov:" $(FUZZ_DIR)/$$name.log | tail -3; \
	done

# The program under valgrind's memcheck: leaks and memory errors fail.
memcheck: build
	@command -v valgrind >/dev/null 2>&1 || { echo "make: valgrind is missing: install it with 'apt-get install valgrind'" >&2; exit 1; }
	tests/memcheck.sh $(BUILD_DIR)/bmove-demo

# clang-tidy and cppcheck on src/, and the formatting of every source file.
lint: tools
	@command -v clang-tidy >/dev/null 2>&1 || { echo "make: clang-tidy is missing: install it with 'apt-get install clang-tidy'" >&2; exit 1; }
	@command -v cppcheck >/dev/null 2>&1 || { echo "make: cppcheck is missing: install it with 'apt-get install cppcheck'" >&2; exit 1; }
	@CXX=clang++ cmake -S . -B $(LINT_DIR) -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
	clang-tidy --quiet -p $(LINT_DIR) src/*.cpp
	cppcheck --quiet --error-exitcode=1 --enable=warning,style,performance,portability \
	    --inline-suppr --std=c++20 --suppress=missingIncludeSystem -I src src
	clang-format --dry-run --Werror $(SOURCES)

format:
	clang-format -i $(SOURCES)

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR) $(LINT_DIR)
