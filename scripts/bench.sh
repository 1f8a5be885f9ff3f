#!/bin/sh
# Builds every benchmark in Release, runs each once and prints one line per
# figure: the measured value, its target and whether it is met (targets in
# scripts/bench-targets.txt; a figure without a target is printed as "-"),
# and last one line "targets met: N of M" with the names of the targets not
# met (a target that no run measured counts as not met).
# Usage: scripts/bench.sh [build-dir]. Exits 0 whether or not targets are
# met: the figures are a report, not a test.
set -eu
cd "$(dirname "$0")/.."
BUILD="${1:-build-bench}"
JOBS="${QV_JOBS:-$(nproc)}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target bench_all >&2
OUT="$BUILD/bench-results"
mkdir -p "$OUT"
for program in "$BUILD"/bench/bench_*; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    name=$(basename "$program")
    echo "== $name" >&2
    "$program" --benchmark_format=json --benchmark_out="$OUT/$name.json" --benchmark_out_format=json \
        ${QV_BENCH_ARGS:-} >/dev/null
done
python3 - "$OUT" scripts/bench-targets.txt <<'PY'
import json, os, sys
out, targets_file = sys.argv[1], sys.argv[2]
targets = []
for line in open(targets_file, encoding="utf-8"):
    line = line.split("#", 1)[0].split()
    if len(line) == 5:
        targets.append((line[0], line[1], line[2], line[3], float(line[4])))
results = {}  # target -> whether every figure it judged met it
for fname in sorted(os.listdir(out)):
    if not fname.endswith(".json"):
        continue
    program = fname[:-5]
    with open(os.path.join(out, fname), encoding="utf-8") as f:
        data = json.load(f)
    for bench in data.get("benchmarks", []):
        name = bench.get("name", "")
        for key, value in bench.items():
            if not isinstance(value, (int, float)) or key in (
                    "iterations", "real_time", "cpu_time", "repetitions", "repetition_index",
                    "threads", "family_index", "per_family_instance_index"):
                continue
            target = next((t for t in targets if t[0] == program and name.startswith(t[1]) and t[2] == key), None)
            if target:
                met = value <= target[4] if target[3] == "<=" else value >= target[4]
                results[target] = results.get(target, True) and met
                print(f"{program:20} {name[:44]:44} {key:28} {value:14.4g}  target {target[3]} {target[4]:<10g} {'met' if met else 'NOT MET'}")
            else:
                print(f"{program:20} {name[:44]:44} {key:28} {value:14.4g}  -")
for t in targets:
    if t not in results:
        print(f"{t[0]:20} {t[1]:44} {t[2]:28} {'(not measured)':>14}  target {t[3]} {t[4]:g}")
missed = [t for t in targets if not results.get(t, False)]
names = ", ".join(f"{t[0]} {t[1]} {t[2]}" + ("" if t in results else " (not measured)") for t in missed)
print(f"targets met: {len(targets) - len(missed)} of {len(targets)}" + (f"; not met: {names}" if missed else ""))
PY
