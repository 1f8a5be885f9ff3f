#!/bin/sh
# Runs the demo host as a process, as the README's command does, and checks
# its exit status and the lines of each step; then runs it with a missing and
# with a corrupt sample file and expects one clear error line and a non-zero
# exit. Usage: demo_test.sh <qvdemo> <sample-dir> <work-dir>
set -u
DEMO="$1"
SAMPLES="$2"
WORK="$3"
export QT_QPA_PLATFORM=offscreen TZ=Asia/Shanghai
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$WORK"
mkdir -p "$WORK"

"$DEMO" >"$WORK/out" 2>"$WORK/err"
status=$?
[ "$status" -eq 0 ] || { cat "$WORK/out"; tail -20 "$WORK/err"; fail "the demo exited with $status"; }
for line in \
    "sigStockListFinish: [0-9][0-9][0-9] instruments" \
    "history result on the GUI thread: [0-9]* values" \
    "\[gui\] realtime row 2 of F1: MA5 = " \
    "whole-market table of SHFE: 4 rows" \
    "SHFE.rb2410  last 3500.0" \
    "trade dates of SHFE: [0-9]* dates" \
    "sessions of SHFE rb (rb2410): 21:00-23:00, 09:00-10:15, 10:30-11:30, 13:30-15:00; night session: yes" \
    "industry download: 2 industries; SZ000001 is in SW1银行" \
    "demo finished"; do
    grep -q "$line" "$WORK/out" || { cat "$WORK/out"; fail "no line matching '$line'"; }
done
grep -q "^error:" "$WORK/out" && fail "an error line in a good run"
echo "ok: every step"

# One step alone.
"$DEMO" --step wholemarket >"$WORK/one" 2>/dev/null || fail "--step wholemarket failed"
grep -q "== formula" "$WORK/one" && fail "--step ran another step"
grep -q "whole-market table of SHFE" "$WORK/one" || fail "--step wholemarket printed no table"
echo "ok: one step"

# A missing sample file: the first one read is the logging configuration.
mkdir -p "$WORK/empty"
QVDEMO_SAMPLES="$WORK/empty" "$DEMO" >"$WORK/missing" 2>&1 && fail "the demo passed without its sample files"
[ "$(grep -c '^error:' "$WORK/missing")" -eq 1 ] || { cat "$WORK/missing"; fail "not one error line for a missing file"; }
grep -q "^error: cannot configure logging from $WORK/empty/log4cxx.properties" "$WORK/missing" ||
    { cat "$WORK/missing"; fail "the error line does not name the missing file"; }
echo "ok: missing sample file"

# A corrupt instrument list: a line without its fields.
mkdir -p "$WORK/corrupt"
cp "$SAMPLES"/* "$WORK/corrupt/"
printf 'SH|600999\n' >>"$WORK/corrupt/instruments.txt"
QVDEMO_SAMPLES="$WORK/corrupt" "$DEMO" >"$WORK/bad" 2>&1 && fail "the demo passed with a corrupt instrument list"
[ "$(grep -c '^error:' "$WORK/bad")" -eq 1 ] || { cat "$WORK/bad"; fail "not one error line for a corrupt file"; }
grep -q '^error: sample file instruments.txt: a line of 2 fields, 5 expected: "SH|600999"' "$WORK/bad" ||
    { cat "$WORK/bad"; fail "the error line does not say what is wrong"; }
echo "ok: corrupt sample file"
rm -rf "$WORK"
