# Front door: `make run` starts the editor, `make test` builds and runs every test,
# `make demo` shows the window toolkit.
# In CI (CI=true) warnings are errors.
WERROR := $(if $(filter true 1 yes,$(CI)),ON,OFF)

.PHONY: all build run demo test sanitize clean

all: build

build:
	cmake --preset default -DTARNWICK_WERROR=$(WERROR) >/dev/null
	cmake --build --preset default

run: build
	./build/tarnwick-config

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
