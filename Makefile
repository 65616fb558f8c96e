# Front door: `make run` starts the editor, `make test` builds and runs every test,
# `make demo` shows the window toolkit.
# In CI (CI=true) warnings are errors.
WERROR := $(if $(filter true 1 yes,$(CI)),ON,OFF)

.PHONY: all build run demo test sanitize clean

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

clean:
	rm -rf build build-sanitize build-release build-fuzz
