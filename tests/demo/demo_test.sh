#!/bin/sh
# Runs the demo host as a process, as the README's command does, and checks
# its exit status, the lines of each step and what its console and its log
# file hold; then runs it with a missing and with a corrupt sample file and
# expects one clear error line and a non-zero exit.
# Usage: demo_test.sh <qvdemo> <sample-dir> <work-dir>
set -u
DEMO="$1"
SAMPLES="$2"
WORK="$3"
export QT_QPA_PLATFORM=offscreen TZ=Asia/Shanghai
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$WORK"
mkdir -p "$WORK/tmp"
# Log files of the runs stay below the work folder.
export TMPDIR="$WORK/tmp"
# A log line as the demo's layout writes it: the time, then the level.
INFO_LINE='^[0-9:.]* INFO '

# As a newcomer runs it: no runtime folder set, the log file in the
# temporary folder.
env -u XDG_RUNTIME_DIR "$DEMO" >"$WORK/out" 2>"$WORK/err"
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

# The console holds the steps' lines and no INFO line; the whole log is in a
# file that outlives the run, named on the last line.
grep -m 3 "$INFO_LINE" "$WORK/out" "$WORK/err" && fail "INFO lines on the default console"
grep -m 3 XDG_RUNTIME_DIR "$WORK/err" && fail "Qt warned about the runtime folder"
log=$(sed -n 's/^log of this run: //p' "$WORK/out")
[ -n "$log" ] || { cat "$WORK/out"; fail "no log file named"; }
[ "$(tail -n 1 "$WORK/out")" = "log of this run: $log" ] || fail "the log file is not named at the end"
case "$log" in "$WORK/tmp/"*) ;; *) fail "the log file $log is not in the temporary folder" ;; esac
[ -f "$log" ] || fail "the log file $log did not outlive the run"
grep -q "$INFO_LINE" "$log" || fail "no INFO line in the log file"
[ "$(ls "$WORK/tmp")" = "$(basename "$log")" ] || { ls -la "$WORK/tmp"; fail "the run left more than its log file"; }
echo "ok: console and log file"

# One step alone.
"$DEMO" --step wholemarket >"$WORK/one" 2>/dev/null || fail "--step wholemarket failed"
grep -q "== formula" "$WORK/one" && fail "--step ran another step"
grep -q "whole-market table of SHFE" "$WORK/one" || fail "--step wholemarket printed no table"
echo "ok: one step"

# With a data folder of its own the log file lives there; --verbose shows
# the whole log on the console as well.
"$DEMO" --step instruments --data "$WORK/data" >"$WORK/data.out" 2>"$WORK/data.err" || fail "--data failed"
grep -m 3 "$INFO_LINE" "$WORK/data.out" "$WORK/data.err" && fail "INFO lines on the console with --data"
[ "$(tail -n 1 "$WORK/data.out")" = "log of this run: $WORK/data/qvdemo.log" ] || fail "not the data folder's log file"
grep -q "$INFO_LINE" "$WORK/data/qvdemo.log" || fail "no INFO line in the data folder's log file"
"$DEMO" --step instruments --data "$WORK/data" --verbose >"$WORK/verbose" 2>"$WORK/verbose.err" ||
    fail "--verbose failed"
grep -q "$INFO_LINE" "$WORK/verbose.err" || fail "no INFO line on the console with --verbose"
[ "$(grep -c "$INFO_LINE" "$WORK/verbose.err")" -eq "$(grep -c "$INFO_LINE" "$WORK/data/qvdemo.log")" ] ||
    fail "the verbose console and the log file differ"
echo "ok: data folder and verbose"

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
