#!/bin/sh
# Plants offences in a copy of the source folders and expects the layer check
# to name each one. Usage: check_layers_test.sh <source-root> <work-dir>
set -eu
SRC="$1"
WORK="$2"
CHECK="$SRC/scripts/check-layers.sh"
fail() { echo "FAIL: $*"; exit 1; }

fresh() {
    rm -rf "$WORK"
    mkdir -p "$WORK"
    for d in common platform records formula market catalog sector userdata clients strategy demo; do
        [ -d "$SRC/$d" ] && cp -R "$SRC/$d" "$WORK/$d"
    done
    return 0
}

expect_failure() { # <what> <expected text>
    if out=$(sh "$CHECK" "$WORK" 2>&1); then
        fail "$1: the check passed"
    fi
    echo "$out" | grep -q "$2" || fail "$1: expected '$2' in: $out"
    echo "ok: $1"
}

fresh
sh "$CHECK" "$WORK" >/dev/null || fail "the unchanged copy does not pass"

fresh
echo '#include "market/stockmanager.h"' >>"$WORK/formula/formulaparam.cpp"
expect_failure "formula includes market" "upward include: formula/formulaparam.cpp"

fresh
echo '#include "formula/formulamanager.h"' >>"$WORK/platform/basekit/base64.cpp"
expect_failure "a platform library includes a subsystem" "upward include: platform/basekit/base64.cpp"

fresh
echo '#include "basekit/gbk.h"' >>"$WORK/common/singleton.h"
expect_failure "common includes a platform library" "upward include: common/singleton.h"

fresh
echo '#include "calcor/formuladispatch.h"' >>"$WORK/platform/basekit/base64.cpp"
expect_failure "two platform libraries include each other" "include cycle: basekit/ and calcor/"

rm -rf "$WORK"
