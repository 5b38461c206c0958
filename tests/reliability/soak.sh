#!/usr/bin/env bash
# Soak run: the autoplay bot plays PLAYS plays (default 200) in one headless process against
# the development back end. Reports peak resident memory when play MARK (default 20) ends
# and at the end, fails on any error line in the log, and checks that the save file left
# behind loads without a reset on a fresh start.
#   tests/reliability/soak.sh BUILD_DIR [PLAYS] [MARK]
set -euo pipefail
BUILD=${1:?usage: soak.sh BUILD_DIR [PLAYS] [MARK]}
PLAYS=${2:-200}
MARK=${3:-20}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zelk-soak.XXXXXX")
trap 'kill "$BACKEND" 2>/dev/null || true' EXIT
"$BUILD/tools/backend/zelkora-backend" >"$WORK/backend.out" 2>&1 &
BACKEND=$!
for _ in $(seq 50); do grep -q listening "$WORK/backend.out" && break; sleep 0.1; done
URL=$(grep -o 'http://[0-9.:]*' "$WORK/backend.out")

"$BUILD/app/zelkora" --headless --autoplay --levels "$PLAYS" --backend "$URL" --data-dir "$WORK/data" \
    --report "$WORK/report.json" >"$WORK/game.log" 2>&1 &
GAME=$!
peak_at_mark=""
while kill -0 "$GAME" 2>/dev/null; do
    hwm=$(awk '/VmHWM/ {print $2}' "/proc/$GAME/status" 2>/dev/null || true)
    [ -n "$hwm" ] && peak=$hwm
    plays=$(grep -c -E '^level [0-9]+ (won|lost)' "$WORK/game.log" || true)
    if [ -z "$peak_at_mark" ] && [ "$plays" -ge "$MARK" ]; then peak_at_mark=$peak; fi
    sleep 0.5
done
wait "$GAME" && status=0 || status=$?
plays=$(grep -c -E '^level [0-9]+ (won|lost)' "$WORK/game.log" || true)
echo "soak: $plays of $PLAYS plays, exit $status"
echo "soak: peak resident memory ${peak_at_mark:-?} kB at play $MARK, ${peak:-?} kB at the end"
failed=0
[ "$status" -eq 0 ] || failed=1
[ "$plays" -ge "$PLAYS" ] || failed=1
if grep -n '\[error\]' "$WORK/game.log" | head -20; then echo "soak: error lines in the log"; failed=1; fi
# A fresh start on the same folder must accept the save file.
"$BUILD/app/zelkora" --headless --frames 30 --backend "$URL" --data-dir "$WORK/data" >"$WORK/restart.log" 2>&1 || failed=1
if grep -q "Save file modification detected" "$WORK/restart.log"; then echo "soak: the save file did not verify"; failed=1; fi
echo "soak: logs in $WORK"
exit $failed
