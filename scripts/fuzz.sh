#!/bin/sh
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a
# bounded time on its seed corpus, several at once (QV_FUZZ_PARALLEL, half
# the cores by default). Usage: scripts/fuzz.sh [build-dir] [seconds]
set -eu
cd "$(dirname "$0")/.."
BUILD="${1:-build-fuzz}"
SECONDS_EACH="${2:-30}"
JOBS="${QV_JOBS:-$(nproc)}"
PARALLEL="${QV_FUZZ_PARALLEL:-$(( ($(nproc) + 1) / 2 ))}"
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_FUZZ=ON -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF \
    -DQV_SANITIZE=address,undefined
cmake --build "$BUILD" -j "$JOBS" --target fuzz_all
mkdir -p "$BUILD/fuzz-work"
# Every program fuzz_* (not the AUTOMOC folders fuzz_*_autogen beside them).
find "$BUILD/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort >"$BUILD/fuzz-work/targets"
# xargs exits non-zero when any run failed.
xargs -P "$PARALLEL" -n 1 scripts/fuzz-one.sh "$BUILD" "$SECONDS_EACH" <"$BUILD/fuzz-work/targets"
