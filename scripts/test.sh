#!/bin/sh
# Configures, builds and runs every test. Usage: scripts/test.sh [build-dir]
# Extra CMake options may be passed in QV_CMAKE_ARGS; extra CTest options in
# QV_CTEST_ARGS (e.g. "-L threads").
set -eu
cd "$(dirname "$0")/.."
BUILD="${1:-build}"
JOBS="${QV_JOBS:-$(nproc)}"
# shellcheck disable=SC2086
cmake -S . -B "$BUILD" -G Ninja ${QV_CMAKE_ARGS:-}
cmake --build "$BUILD" -j "$JOBS"
# shellcheck disable=SC2086
ctest --test-dir "$BUILD" --output-on-failure --no-tests=error -j "$JOBS" ${QV_CTEST_ARGS:-}
