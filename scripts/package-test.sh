#!/bin/sh
# Installs the library into a temporary prefix and builds two tiny host
# programs against it, one through find_package(qvformula) and one through
# pkg-config, then runs both. Usage: scripts/package-test.sh [build-dir]
set -eu
cd "$(dirname "$0")/.."
SRC=$(pwd)
BUILD="${1:-build}"
JOBS="${QV_JOBS:-$(nproc)}"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
PREFIX="$WORK/prefix"

cmake -S . -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target qvformula
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
for f in "$PREFIX/lib/libqvformula.so" "$PREFIX/lib/cmake/qvformula/qvformulaConfig.cmake" \
         "$PREFIX/lib/pkgconfig/qvformula.pc" "$PREFIX/include/qvformula/formula/formulamanager.h" \
         "$PREFIX/include/qvformula/calcor/formuladispatch.h"; do
    [ -e "$f" ] || { echo "package: $f was not installed" >&2; exit 1; }
done
export QT_QPA_PLATFORM=offscreen

# 1. CMake: find_package(qvformula CONFIG).
cmake -S tests/package/cmake -B "$WORK/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$PREFIX" >/dev/null
cmake --build "$WORK/cmake-build"
"$WORK/cmake-build/consumer"

# 2. pkg-config.
PKG_CONFIG_PATH="$PREFIX/lib/pkgconfig" pkg-config --exists --print-errors qvformula
# shellcheck disable=SC2046
c++ -o "$WORK/pc-consumer" "$SRC/tests/package/consumer.cpp" \
    $(PKG_CONFIG_PATH="$PREFIX/lib/pkgconfig" pkg-config --cflags --libs qvformula)
"$WORK/pc-consumer"
echo "package: the CMake and the pkg-config consumers built and ran"
