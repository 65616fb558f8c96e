#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset, clang) and runs them all at once, each for
# SECONDS (default 20) from its seed corpus. New inputs go to build-fuzz/corpus/, never into the
# repository's seeds. Waits for every target, then fails if any found a crash, leak, time-out or
# failed check: its input is left in build-fuzz/ and the end of its log is shown.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}

cmake --preset fuzz
cmake --build --preset fuzz

names=()
pids=()
for target in build-fuzz/fuzz/*_fuzz; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    seeds=fuzz/corpus/${name%_fuzz}
    found=build-fuzz/corpus/${name%_fuzz}
    mkdir -p "$found"
    (cd build-fuzz && exec "../$target" -max_total_time="$seconds" -timeout=10 \
        -close_fd_mask=1 "../$found" "../$seeds") >"build-fuzz/$name.log" 2>&1 &
    names+=("$name")
    pids+=($!)
done
[ ${#names[@]} -gt 0 ] || { echo "no fuzz target was built"; exit 1; }
echo "== ${names[*]}: ${seconds} s, all at once"

failed=()
for i in "${!names[@]}"; do
    name=${names[$i]} log=build-fuzz/${names[$i]}.log
    if wait "${pids[$i]}"; then
        echo "$name: $(grep -E '^Done [0-9]+ runs' "$log")"
    else
        tail -n 80 "$log"
        echo "$name failed: the input that did it is in build-fuzz/, the whole log in $log"
        failed+=("$name")
    fi
done
[ ${#failed[@]} -eq 0 ] || { echo "${#failed[@]} fuzz target(s) failed: ${failed[*]}"; exit 1; }
echo "${#names[@]} fuzz targets ran clean for ${seconds} s each: ${names[*]}"
