#!/bin/sh
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a
# bounded time on its seed corpus. Usage: scripts/fuzz.sh [build-dir] [seconds]
set -eu
cd "$(dirname "$0")/.."
BUILD="${1:-build-fuzz}"
SECONDS_EACH="${2:-30}"
JOBS="${QV_JOBS:-$(nproc)}"
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_FUZZ=ON -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF \
    -DQV_SANITIZE=address,undefined
cmake --build "$BUILD" -j "$JOBS" --target fuzz_all
status=0
for target in "$BUILD"/fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus="fuzz/corpus/${name#fuzz_}"
    work="$BUILD/fuzz-work/$name"
    mkdir -p "$work"
    echo "== $name ($SECONDS_EACH s)"
    if ! "$target" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
            -artifact_prefix="$work/" "$work" "$corpus" >"$work/log" 2>&1; then
        tail -50 "$work/log"
        echo "FAILED: $name"
        status=1
    fi
done
exit $status
