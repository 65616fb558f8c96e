#!/usr/bin/env bash
# The program and its unit and host tests built for other machines with Debian's cross
# compilers, statically, and run there under qemu-user: s390x (64-bit, big-endian) and i686
# (32-bit) and arm64 (aarch64, the other common machine). The tests run under the emulator, then the command-line round trips
# (tests/cross/round_trips.py) must give the bytes of the native build in NATIVE_BUILD: the same
# statuses, outputs and files. Each target builds in build-cross-TARGET/.
#
#     scripts/cross.sh NATIVE_BUILD [TARGET]...     TARGET: s390x, i686, arm64 (default: all)
#
# GoogleTest is built for the target from Debian's sources.
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:?usage: scripts/cross.sh NATIVE_BUILD [TARGET]...}
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(s390x i686 arm64)

for target in "${targets[@]}"; do
    case $target in
        s390x) triplet=s390x-linux-gnu emulator=qemu-s390x-static ;;
        i686) triplet=i686-linux-gnu emulator=qemu-i386-static ;;
        arm64) triplet=aarch64-linux-gnu emulator=qemu-aarch64-static ;;
        *) echo "cross.sh: no target '$target' (s390x, i686, arm64)" >&2; exit 2 ;;
    esac
    dir=build-cross-$target
    echo "== $target: $triplet-g++, under $emulator"
    # No package of this machine's is found for the target (pkg-config looks nowhere).
    mkdir -p "$dir"
    PKG_CONFIG_LIBDIR=/nonexistent cmake -S . -B "$dir" -G Ninja \
        -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$target" \
        -DCMAKE_CXX_COMPILER="$triplet-g++" -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" \
        -DCMAKE_EXE_LINKER_FLAGS=-static \
        -DTARNWICK_BENCHMARKS=OFF -DTARNWICK_WERROR=ON >"$dir/configure.log" ||
        { cat "$dir/configure.log"; exit 1; }
    cmake --build "$dir" --target tarnwick-config unit_tests host_tests
    file -b "$dir/tarnwick-config"
    ctest --test-dir "$dir" -L 'unit|host' -j 8 --output-on-failure |
        grep -E 'tests passed|tests failed|\*\*\*|\(Skipped\)'
    python3 tests/cross/round_trips.py "$native/tarnwick-config" "$emulator" "$dir/tarnwick-config"
done
echo "cross: ${targets[*]} built, tested and the same bytes as $native"
