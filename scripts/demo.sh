#!/bin/sh
# Builds the demo host and runs it: it drives the library as the terminal
# does, on the in-process stand-ins, and prints what each step sees.
# Usage: scripts/demo.sh [qvdemo arguments, e.g. --help or --step formula]
set -eu
cd "$(dirname "$0")/.."
BUILD="${QV_DEMO_BUILD:-build}"
JOBS="${QV_JOBS:-$(nproc)}"
cmake -S . -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target qvdemo
exec "$BUILD/demo/qvdemo" "$@"
