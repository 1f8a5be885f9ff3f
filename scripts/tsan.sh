#!/bin/sh
# Builds the threaded test programs and the ThreadSanitizer canary with clang
# against a Qt built with ThreadSanitizer (scripts/build-qt-tsan.sh, cached),
# then runs every test labelled "threads" with no Qt-wide suppression. The
# canary step also checks that this Qt converts GBK as Debian's Qt does
# (tests/tsan/tsancodecs.cpp), so a Qt built without the codecs fails the run.
# Usage: scripts/tsan.sh [build-dir]
set -eu
cd "$(dirname "$0")/.."
BUILD="${1:-build-tsan}"
JOBS="${QV_JOBS:-$(nproc)}"

QT_TSAN=$(./scripts/build-qt-tsan.sh | tail -n 1)
[ -f "$QT_TSAN/lib/cmake/Qt5/Qt5Config.cmake" ] || { echo "tsan: no Qt in '$QT_TSAN'" >&2; exit 1; }

CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=thread -DQV_BUILD_BENCH=OFF \
    -DQV_THREADS_TESTS_ONLY=ON -DQV_QT_TSAN=ON -DCMAKE_PREFIX_PATH="$QT_TSAN"
cmake --build "$BUILD" -j "$JOBS" --target threads_tests

# Every Qt library a threaded program loads must be the instrumented one:
# one uninstrumented libQt5Core beside it would bring the false reports back.
status=0
for exe in $(find "$BUILD/tests" -type f -perm -u+x \( -name 'test_*_threads' -o -name tsancanary -o -name tsancodecs \)); do
    other=$(ldd "$exe" | awk '/libQt5/ { print $3 }' | grep -v "^$QT_TSAN/" || true)
    if [ -n "$other" ]; then
        echo "tsan: $exe loads a Qt library that is not instrumented: $other" >&2
        status=1
    fi
done
[ "$status" -eq 0 ] || exit 1

TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$(pwd)/scripts/tsan.supp" \
    ctest --test-dir "$BUILD" --output-on-failure --no-tests=error -j "$JOBS" -L threads
