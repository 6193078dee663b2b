#!/usr/bin/env bash
# scripts/run.sh without a display stops at once, before any set-up, with ostrel-send's own
# status for that case (3) and a line that says why.
set -uo pipefail
run=$1
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PATH=/nonexistent:/usr/bin:/bin \
    "$run" notes.txt 2>&1)
status=$?
echo "$out"
[ "$status" -eq 3 ] || { echo "FAIL: status $status, expected 3"; exit 1; }
grep -q "No graphical display" <<<"$out" || { echo "FAIL: no reason given"; exit 1; }
if grep -q "Installing\|cmake\|Building" <<<"$out"; then
    echo "FAIL: it began the set-up"
    exit 1
fi
echo "PASS"
