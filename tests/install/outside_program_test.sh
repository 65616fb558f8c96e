#!/usr/bin/env bash
# Installs the toolkit component of BUILD_DIR into a temporary prefix, builds the demo against
# that prefix alone (the source is copied out of the tree first, so no header can be found beside
# it), once with find_package and once with pkg-config, and tours both builds on tmux.
#
#     outside_program_test.sh CMAKE BUILD_DIR CXX DEMO_SOURCE PYTHON TOUR_TEST
set -euo pipefail
cmake=$1 build_dir=$2 cxx=$3 demo_source=$4 python=$5 tour_test=$6
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

prefix=$work/prefix
"$cmake" --install "$build_dir" --prefix "$prefix" --component toolkit

mkdir "$work/src"
cp "$here/outside/CMakeLists.txt" "$demo_source" "$work/src/"
"$cmake" -S "$work/src" -B "$work/by-cmake" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
    -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF
"$cmake" --build "$work/by-cmake"

pc_file=$(find "$prefix" -name tarnwick-toolkit.pc)
flags=$(PKG_CONFIG_PATH=$(dirname "$pc_file") pkg-config --cflags --libs tarnwick-toolkit)
# shellcheck disable=SC2086 # the flags are words
"$cxx" -std=c++20 -o "$work/by-pkg-config" "$work/src/toolkit_demo.cpp" $flags

for demo in "$work/by-cmake/toolkit-demo" "$work/by-pkg-config"; do
    echo "== tour of $demo"
    "$python" "$tour_test" "$demo"
done
