# Thin wrapper over CMake. `make run ARGS=25` builds and runs the program,
# `make test` builds and runs every test.

BUILD_DIR    ?= build
SANITIZE_DIR ?= build-sanitize
PREFIX       ?= /usr/local
ARGS         ?= 25
JOBS         ?= $(shell nproc 2>/dev/null || echo 2)
# CI turns warnings into errors.
WERROR       ?= $(if $(CI),ON,OFF)

MAKEFLAGS += --no-print-directory

CMAKE_CONFIGURE = cmake -S . -DCMAKE_BUILD_TYPE=Release -DBMOVE_WERROR=$(WERROR)

.PHONY: all build run test test-sanitize install clean tools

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

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
