#!/usr/bin/env bash
# shellcheck disable=SC2034  # the purpose lists below are read through a name reference
# Installs what a purpose needs and the machine lacks: the one list of packages that the Makefile
# and .ci/run both use.
#
#     scripts/install-deps.sh PURPOSE...
#     scripts/install-deps.sh --list PURPOSE...
#
# PURPOSE: program, tests, fuzz, bench, package, terminals, cross, lint.
#
# On Debian and Ubuntu the missing packages are installed with apt-get (through sudo when not
# root), after one line that names them; a user who cannot install them is given the apt-get
# command to hand to an administrator. Elsewhere it names what to install and fails when the
# program itself cannot be built; for the other purposes configuring names what is missing.
set -euo pipefail

# Debian package names. "package:command" counts as present when the command is on PATH, so a
# compiler or CMake installed some other way is used as it is.
program=(g++:g++ cmake:cmake ninja-build:ninja)
# libncurses-dev: the terminfo library, whose answers the program's own reader of the database
# is tested against; tic compiles the test's entries.
tests=(googletest libgtest-dev libvterm-dev pkg-config tmux python3 locales ncurses-base strace
       libncurses-dev ncurses-bin:tic
       e2fsprogs:mkfs.ext4 clang libclang-rt-dev groff-base:groff)
fuzz=(clang libclang-rt-dev)
bench=(libbenchmark-dev libvterm-dev pkg-config dialog whiptail valgrind)
package=(lintian man-db file dpkg-dev:dpkg-architecture)
# The real-terminal step (make real-terminals): the emulators under Xvfb (and tmux, GNU screen
# and mosh in them), XTEST and the selection, the pointer and window titles, screenshots and
# their comparison, libvterm for the cells.
terminals=(xvfb xterm rxvt-unicode stterm mlterm kitty alacritty tmux screen mosh konsole
           xfce4-terminal qterminal zutty cool-retro-term fonts-dejavu-core x11-apps
           xclip xdotool libxtst6 imagemagick libvterm0 python3)
# The builds for other machines (scripts/cross.sh): Debian's cross compilers, qemu-user to run
# what they build, GoogleTest's sources to build it for them.
cross=(g++-s390x-linux-gnu:s390x-linux-gnu-g++ g++-i686-linux-gnu:i686-linux-gnu-g++
       g++-aarch64-linux-gnu:aarch64-linux-gnu-g++
       qemu-user-static:qemu-s390x-static googletest file python3)
# The layout and static checks: C++ (clang-format, clang-tidy), shell scripts, Python tests.
lint=(clang-format-14 clang-tidy-14 shellcheck pyflakes3)

usage() {
    echo "usage: $0 [--list] program|tests|fuzz|bench|package|terminals|cross|lint..." >&2
    exit 2
}

list_only=false
if [ "${1:-}" = --list ]; then
    list_only=true
    shift
fi
[ $# -gt 0 ] || usage

wanted=()
for purpose in "$@"; do
    case $purpose in
        program | tests | fuzz | bench | package | terminals | cross | lint) ;;
        *) usage ;;
    esac
    declare -n list=$purpose
    wanted+=("${list[@]}")
    unset -n list
done

if $list_only; then
    printf '%s\n' "${wanted[@]%%:*}" | awk '!seen[$0]++' | tr '\n' ' '
    echo
    exit 0
fi

have_dpkg=false
command -v dpkg-query >/dev/null 2>&1 && command -v apt-get >/dev/null 2>&1 && have_dpkg=true

installed() {
    local name=${1%%:*} command=${1#*:}
    if [ "$command" != "$1" ] && command -v "$command" >/dev/null 2>&1; then
        return 0
    fi
    $have_dpkg && dpkg-query -W -f='${Status}' "$name" 2>/dev/null |
        grep -q "install ok installed"
}

# The presets need CMake 3.25; an older one is named rather than left to fail in configure.
check_cmake() {
    local version
    version=$(cmake --version 2>/dev/null | sed -n '1s/^cmake version \([0-9.]*\).*/\1/p')
    [ -n "$version" ] || return 0
    if [ "$(printf '%s\n' 3.25 "$version" | sort -V | head -n 1)" != 3.25 ]; then
        echo "install-deps: CMake $version is too old: 3.25 or newer is needed" \
            "(Debian 12, Ubuntu 24.04 and later have it)" >&2
        exit 1
    fi
}

missing=()
for entry in "${wanted[@]}"; do
    name=${entry%%:*}
    case " ${missing[*]} " in *" $name "*) continue ;; esac
    installed "$entry" || missing+=("$name")
done
if [ ${#missing[@]} -eq 0 ]; then
    check_cmake
    exit 0
fi

if ! $have_dpkg; then
    echo "install-deps: no apt-get here; for $*, install with your package manager what" \
        "these Debian packages hold: ${missing[*]}" >&2
    case " $* " in
        *" program "*) exit 1 ;;
        *) exit 0 ;;
    esac
fi

# What to hand to an administrator when this user cannot install: the exact command, as root.
purposes="$*"
for_root="apt-get install --no-install-recommends ${missing[*]}"
cannot_install() {
    echo "install-deps: $1; to install what $purposes needs, an administrator can run as root:" >&2
    echo "    $for_root" >&2
    exit 1
}

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || cannot_install "not root, and sudo is not installed"
    # Asked first, so that a user sudo refuses hears so before apt-get is tried.
    sudo -v -p "install-deps: the password of %u for sudo, to install ${missing[*]}: " ||
        cannot_install "sudo refused (this user may not use it, or no password was given)"
    sudo=(sudo)
fi

echo "install-deps: installing for $*: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo[@]}" apt-get update -qq ||
    ! "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
    cannot_install "apt-get could not install ${missing[*]}"
fi
check_cmake
