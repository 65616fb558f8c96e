# Front door: `make run` starts the editor, `make test` builds and runs every test,
# `make demo` shows the window toolkit.
# In CI (CI=true) warnings are errors.
WERROR := $(if $(filter true 1 yes,$(CI)),ON,OFF)

.PHONY: all build run demo test sanitize clang format format-check fuzz bench clean

all: build

build:
	cmake --preset default -DTARNWICK_WERROR=$(WERROR) >/dev/null
	cmake --build --preset default

# The release build needs no test libraries, so a fresh machine with a compiler, CMake and Ninja
# can run the editor. It edits TARNWICK.CFG in the current directory unless TARNWICK says otherwise.
run:
	cmake --preset release >/dev/null
	cmake --build --preset release
	./build-release/tarnwick-config

demo: build
	./build/toolkit-demo

test: build
	ctest --preset default

sanitize:
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize
	ctest --preset sanitize

# The same tests built with clang (warnings are errors there).
clang:
	cmake --preset clang >/dev/null
	cmake --build --preset clang
	ctest --preset clang

# Every tracked C++ file as .clang-format lays it out: format-check fails on the first file that
# differs and names it; format rewrites them all.
CXX_SOURCES = git ls-files -z '*.cpp' '*.h'
format-check:
	$(CXX_SOURCES) | xargs -0 clang-format-14 --dry-run --Werror
	@echo "$$($(CXX_SOURCES) | tr -cd '\0' | wc -c) files follow .clang-format"

format:
	$(CXX_SOURCES) | xargs -0 clang-format-14 -i

# Every fuzz target for FUZZ_SECONDS each (clang, libFuzzer, sanitizers).
FUZZ_SECONDS ?= 20
fuzz:
	fuzz/run.sh $(FUZZ_SECONDS)

# Speed and memory against dialog and whiptail under a pty; BENCH_ARGS="--runs 30" for more runs.
bench:
	bench/setup.sh
	$(MAKE) build
	./build/bench/pty_bench $(BENCH_ARGS)

clean:
	rm -rf build build-sanitize build-release build-fuzz build-clang
