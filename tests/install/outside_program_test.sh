#!/usr/bin/env bash
# Installs the toolkit component of BUILD_DIR into a temporary prefix, builds the toolkit demo and
# the long-task example against that prefix alone (the sources are copied out of the tree first,
# so no header can be found beside them), with find_package (HOW cmake) or with pkg-config (HOW
# pkg-config), and runs the build through its end-to-end tests.
#
#     outside_program_test.sh HOW CMAKE BUILD_DIR CXX EXAMPLES_DIR PYTHON E2E_DIR
set -euo pipefail
how=$1 cmake=$2 build_dir=$3 cxx=$4 examples=$5 python=$6 e2e=$7
case $how in
    cmake | pkg-config) ;;
    *) echo "outside_program_test.sh: HOW is cmake or pkg-config, not '$how'" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

prefix=$work/prefix
"$cmake" --install "$build_dir" --prefix "$prefix" --component toolkit

mkdir "$work/src"
cp "$here/outside/CMakeLists.txt" "$examples/toolkit_demo.cpp" "$examples/long_task.cpp" \
    "$work/src/"
build=$work/by-$how
if [ "$how" = cmake ]; then
    "$cmake" -S "$work/src" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
        -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF
    "$cmake" --build "$build"
else
    pc_file=$(find "$prefix" -name tarnwick-toolkit.pc)
    flags=$(PKG_CONFIG_PATH=$(dirname "$pc_file") pkg-config --cflags --libs tarnwick-toolkit)
    mkdir "$build"
    for program in toolkit_demo long_task; do
        # shellcheck disable=SC2086 # the flags are words
        "$cxx" -std=c++20 -o "$build/${program//_/-}" "$work/src/$program.cpp" $flags
    done
fi

echo "== tour of $build/toolkit-demo"
"$python" "$e2e/toolkit_demo_test.py" "$build/toolkit-demo"
echo "== $build/long-task"
"$python" "$e2e/long_task_test.py" "$build/long-task"
