# Front door: `make run` starts the editor, `make test` builds and runs every test. Each first
# installs what it needs and the machine lacks (scripts/install-deps.sh: one list per purpose).
# In CI (CI=true) warnings are errors.
WERROR := $(if $(filter true 1 yes,$(CI)),ON,OFF)
DEPS := bash scripts/install-deps.sh

# Where `make install` puts the program, its manual page and the toolkit library; DESTDIR, when
# given, is prepended to every path (for staging and packaging).
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all build release run demo test sanitize clang fallbacks tidy format format-check lint fuzz \
        cross bench install uninstall package real-terminals clean

all: build

# The developer build (build/): the programs, and every test whose packages are present.
build:
	$(DEPS) program
	cmake --preset default -DTARNWICK_WERROR=$(WERROR) -DTARNWICK_REQUIRE_TESTS=OFF
	cmake --build --preset default

# The release build (build-release/) needs only a compiler, CMake and Ninja.
release:
	$(DEPS) program
	cmake --preset release -DTARNWICK_WERROR=$(WERROR)
	cmake --build --preset release

# The editor edits TARNWICK.CFG in the current directory unless TARNWICK says otherwise.
run: release
	./build-release/tarnwick-config

# Every toolkit operation the editor does not use.
demo: release
	./build-release/toolkit-demo

# $(call tested_build,PRESET,PURPOSES[,CMAKE OPTIONS]): what PURPOSES need installed, then the
# preset's build configured with every test (a test package that cannot be found stops the
# configure rather than leaving tests out), built, and its tests run; after the summary, each
# test skipped on this machine is listed with the reason.
define tested_build
	$(DEPS) $(2)
	cmake --preset $(1) -DTARNWICK_REQUIRE_TESTS=ON $(3)
	cmake --build --preset $(1)
	ctest --preset $(1); status=$$?; python3 tests/skipped_tests.py $(if $(filter default,$(1)),build,build-$(1)); exit $$status
endef

# Every test.
test:
	$(call tested_build,default,program tests,-DTARNWICK_WERROR=$(WERROR))

# The tests under the address and undefined-behaviour sanitizers, every file also through
# clang-tidy.
sanitize:
	$(call tested_build,sanitize,program tests lint)

# The same tests built with clang (warnings are errors there).
clang:
	$(call tested_build,clang,program tests)

# The same tests on a build that takes the portable road at each Linux-only call
# (platform/host/portable.h, docs/PORTING.md); those that need what only Linux gives skip.
fallbacks:
	$(call tested_build,fallbacks,program tests)

# Every file of the developer build through clang-tidy (.clang-tidy), its findings errors, in
# build-tidy/; the sanitizer build does the same.
tidy:
	$(DEPS) program tests lint
	cmake --preset tidy -DTARNWICK_REQUIRE_TESTS=ON
	cmake --build --preset tidy

# Every tracked C++ file as .clang-format lays it out: format-check fails on a file that differs
# and names it; format rewrites them all.
CXX_SOURCES = git ls-files -z '*.cpp' '*.h'
format-check:
	$(DEPS) lint
	$(CXX_SOURCES) | xargs -0 clang-format-14 --dry-run --Werror
	@echo "$$($(CXX_SOURCES) | tr -cd '\0' | wc -c) files follow .clang-format"

format:
	$(DEPS) lint
	$(CXX_SOURCES) | xargs -0 clang-format-14 -i

# Every tracked shell script (a .sh or .bash file, or one whose first line runs sh or bash)
# through shellcheck, and every Python file through pyflakes.
SHELL_SCRIPTS = git ls-files | while IFS= read -r f; do \
	case $$f in *.sh | *.bash) echo "$$f" ;; *) head -n 1 "$$f" | grep -qE '^\#!.*[/ ](ba)?sh( |$$)' && echo "$$f" ;; esac; \
	done
lint:
	$(DEPS) lint
	$(SHELL_SCRIPTS) | tr '\n' '\0' | xargs -0 shellcheck
	git ls-files -z '*.py' | xargs -0 pyflakes3
	@echo "$$($(SHELL_SCRIPTS) | wc -l) shell scripts and $$(git ls-files '*.py' | wc -l) Python files lint clean"

# The program and its unit and host tests built for s390x, i686 and arm64 and run under qemu-user, and
# their command lines compared byte for byte with this machine's build (scripts/cross.sh).
cross:
	$(DEPS) program tests cross
	cmake --preset default -DTARNWICK_WERROR=$(WERROR) -DTARNWICK_REQUIRE_TESTS=OFF
	cmake --build --preset default --target tarnwick-config
	bash scripts/cross.sh build

# Every fuzz target for FUZZ_SECONDS each (clang, libFuzzer, sanitizers).
FUZZ_SECONDS ?= 20
fuzz:
	$(DEPS) program fuzz
	fuzz/run.sh $(FUZZ_SECONDS)

# Speed and memory against dialog and whiptail under a pty; BENCH_ARGS="--runs 30" for more runs.
bench:
	$(DEPS) program bench
	cmake --preset default -DTARNWICK_WERROR=$(WERROR) -DTARNWICK_REQUIRE_TESTS=OFF
	cmake --build --preset default --target pty_bench render_bench tarnwick-config toolkit-demo pick-list-bench one-frame-bench
	./build/bench/pty_bench $(BENCH_ARGS)

# The release programs on real terminal emulators under Xvfb, each screen judged by the terminal
# itself (tests/real_terminals/real_terminals.py says how); what differs is kept in
# build-release/real-terminals/.
real-terminals: release
	$(DEPS) terminals
	python3 tests/real_terminals/real_terminals.py --build build-release

# The release programs, the manual page, the bash completion and the toolkit library under
# $(DESTDIR)$(PREFIX), with a record there of what was put; `make uninstall` (same PREFIX and
# DESTDIR) removes exactly that. As root in another user's checkout the build runs as its owner,
# so `sudo make install` leaves no file of root's in the build tree (scripts/install.sh).
install:
	$(DEPS) program
	bash scripts/install.sh install "$(PREFIX)" "$(DESTDIR)" $(WERROR)

uninstall:
	bash scripts/install.sh uninstall "$(PREFIX)" "$(DESTDIR)"

# A Debian package of the program and its manual page, in build-release/.
package: release
	cd build-release && cpack -G DEB

clean:
	rm -rf build build-sanitize build-release build-fuzz build-clang build-tidy build-cross-* build-fallbacks
