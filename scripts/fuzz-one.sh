#!/bin/sh
# Runs one built fuzz target for a bounded time on its seed corpus; new
# inputs go to a scratch folder beside its log. Called by scripts/fuzz.sh.
# Usage: scripts/fuzz-one.sh <build-dir> <seconds> <target-program>
set -u
BUILD="$1"
SECONDS_EACH="$2"
target="$3"
name=$(basename "$target")
corpus="fuzz/corpus/${name#fuzz_}"
work="$BUILD/fuzz-work/$name"
mkdir -p "$work/new"
if "$target" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/" "$work/new" "$corpus" >"$work/log" 2>&1; then
    echo "ok: $name ($SECONDS_EACH s)"
else
    tail -50 "$work/log"
    echo "FAILED: $name"
    exit 1
fi
