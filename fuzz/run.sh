#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset, clang) and runs each for SECONDS (default 20)
# from its seed corpus. New inputs go to build-fuzz/corpus/, never into the repository's seeds.
# Fails on the first crash, leak, time-out or failed check; the input is left in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}

cmake --preset fuzz
cmake --build --preset fuzz

ran=()
for target in build-fuzz/fuzz/*_fuzz; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    seeds=fuzz/corpus/${name%_fuzz}
    found=build-fuzz/corpus/${name%_fuzz}
    mkdir -p "$found"
    log=build-fuzz/$name.log
    echo "== $name for ${seconds} s"
    if ! (cd build-fuzz && "../$target" -max_total_time="$seconds" -timeout=10 \
            -close_fd_mask=1 "../$found" "../$seeds") >"$log" 2>&1; then
        tail -n 80 "$log"
        echo "$name failed: the input that did it is in build-fuzz/, the whole log in $log"
        exit 1
    fi
    grep -E '^Done [0-9]+ runs' "$log"
    ran+=("$name")
done
[ ${#ran[@]} -gt 0 ] || { echo "no fuzz target was built"; exit 1; }
echo "${#ran[@]} fuzz targets ran clean for ${seconds} s each: ${ran[*]}"
