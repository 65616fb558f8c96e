#!/usr/bin/env bash
# Installs the toolkit component of BUILD_DIR into a temporary prefix, builds the toolkit demo and
# the long-task example against that prefix alone (the sources are copied out of the tree first,
# so no header can be found beside them), once with find_package and once with pkg-config, and
# runs each build through its end-to-end test.
#
#     outside_program_test.sh CMAKE BUILD_DIR CXX EXAMPLES_DIR PYTHON E2E_DIR
set -euo pipefail
cmake=$1 build_dir=$2 cxx=$3 examples=$4 python=$5 e2e=$6
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

prefix=$work/prefix
"$cmake" --install "$build_dir" --prefix "$prefix" --component toolkit

mkdir "$work/src"
cp "$here/outside/CMakeLists.txt" "$examples/toolkit_demo.cpp" "$examples/long_task.cpp" \
    "$work/src/"
"$cmake" -S "$work/src" -B "$work/by-cmake" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
    -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF
"$cmake" --build "$work/by-cmake"

pc_file=$(find "$prefix" -name tarnwick-toolkit.pc)
flags=$(PKG_CONFIG_PATH=$(dirname "$pc_file") pkg-config --cflags --libs tarnwick-toolkit)
mkdir "$work/by-pkg-config"
for program in toolkit_demo long_task; do
    # shellcheck disable=SC2086 # the flags are words
    "$cxx" -std=c++20 -o "$work/by-pkg-config/${program//_/-}" "$work/src/$program.cpp" $flags
done

for build in "$work/by-cmake" "$work/by-pkg-config"; do
    echo "== tour of $build/toolkit-demo"
    "$python" "$e2e/toolkit_demo_test.py" "$build/toolkit-demo"
    echo "== $build/long-task"
    "$python" "$e2e/long_task_test.py" "$build/long-task"
done
