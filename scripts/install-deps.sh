#!/bin/sh
# Installs every Debian 12 package that the build, the tests, the benchmarks
# and the fuzz targets need. Safe to run again; needs root (or sudo).
set -eu

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

export DEBIAN_FRONTEND=noninteractive

$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
    build-essential cmake ninja-build ccache pkg-config git \
    clang libclang-rt-14-dev llvm \
    qtbase5-dev qtbase5-dev-tools libqt5xml5 \
    libboost-dev libboost-system-dev libboost-thread-dev \
    libboost-filesystem-dev libboost-regex-dev libboost-date-time-dev \
    libboost-chrono-dev libboost-atomic-dev \
    liblog4cxx-dev libfmt-dev libmongoclient-dev \
    libzip-dev libssl-dev zlib1g-dev libicu-dev \
    libgtest-dev libgmock-dev libbenchmark-dev \
    python3-minimal \
    tzdata
