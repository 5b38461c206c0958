#!/usr/bin/env bash
# Soak run: the autoplay bot plays PLAYS plays (default 200) in one headless process against
# the development back end. Reports resident memory (peak so far and current) when play MARK
# (default 20) ends and at the end, fails when the peak grew by more than a quarter between
# the two, on any error line in the log, and unless the save file left behind loads without a
# reset on a fresh start and still holds the coins the plays earned.
#   tests/reliability/soak.sh BUILD_DIR [PLAYS] [MARK]
set -euo pipefail
BUILD=${1:?usage: soak.sh BUILD_DIR [PLAYS] [MARK]}
PLAYS=${2:-200}
MARK=${3:-20}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zelk-soak.XXXXXX")
BACKEND_PID="" GAME=""
trap 'for p in $GAME $BACKEND_PID; do kill "$p" 2>/dev/null || true; done' EXIT
# shellcheck source=../../tools/backend/start.sh
source "$(dirname "$0")/../../tools/backend/start.sh"
start_backend "$BUILD" "$WORK/backend.out"
URL=$BACKEND_URL
if [ -z "$URL" ]; then echo "soak: the back end did not start (see $WORK/backend.out)"; exit 1; fi

"$BUILD/app/zelkora" --headless --autoplay --levels "$PLAYS" --backend "$URL" --data-dir "$WORK/data" \
    --report "$WORK/report.json" >"$WORK/game.log" 2>&1 &
GAME=$!
# The high-water mark alone would hide growth that stays under an early peak (loading), so
# the current size is sampled as well.
peak="" rss="" peak_at_mark="" rss_at_mark=""
while kill -0 "$GAME" 2>/dev/null; do
    sample=$(awk '/^VmHWM/ {h=$2} /^VmRSS/ {r=$2} END {if (h) print h, r}' "/proc/$GAME/status" 2>/dev/null || true)
    [ -n "$sample" ] && read -r peak rss <<<"$sample"
    plays=$(grep -c -E '^level [0-9]+ (won|lost)' "$WORK/game.log" || true)
    if [ -z "$peak_at_mark" ] && [ "$plays" -ge "$MARK" ]; then peak_at_mark=$peak rss_at_mark=$rss; fi
    sleep 0.5
done
wait "$GAME" && status=0 || status=$?
GAME=""
plays=$(grep -c -E '^level [0-9]+ (won|lost)' "$WORK/game.log" || true)
echo "soak: $plays of $PLAYS plays, exit $status"
echo "soak: resident memory at play $MARK: peak ${peak_at_mark:-?} kB, current ${rss_at_mark:-?} kB;" \
     "at the end: peak ${peak:-?} kB, current ${rss:-?} kB"
failed=0
[ "$status" -eq 0 ] || failed=1
[ "$plays" -ge "$PLAYS" ] || failed=1
if [ -n "$peak_at_mark" ] && [ -n "$peak" ] && [ "$peak" -gt $((peak_at_mark + peak_at_mark / 4)) ]; then
    echo "soak: memory grew by more than a quarter after play $MARK"; failed=1
fi
errors=$(grep -c '\[error\]' "$WORK/game.log" || true)
if [ "$errors" -gt 0 ]; then
    grep -n -m20 '\[error\]' "$WORK/game.log"
    echo "soak: $errors error lines in the log"; failed=1
fi
# A fresh start on the same folder must accept the save file and keep what it holds.
save="$WORK/data/SavedGame.json"
coins() { grep -o '"Coins": *[0-9]*' "$1" | grep -o '[0-9]*$'; }
if [ ! -f "$save" ]; then
    echo "soak: no save file left behind"; failed=1
else
    before=$(coins "$save" || true)
    "$BUILD/app/zelkora" --headless --frames 30 --backend "$URL" --data-dir "$WORK/data" >"$WORK/restart.log" 2>&1 || failed=1
    after=$(coins "$save" || true)
    if grep -q "Save file modification detected" "$WORK/restart.log"; then echo "soak: the save file did not verify"; failed=1; fi
    if [ -z "$before" ] || [ "$before" != "$after" ]; then
        echo "soak: the save file held ${before:-no} coins before the restart, ${after:-no} after"; failed=1
    else
        echo "soak: save file verified on restart, $after coins"
    fi
fi
echo "soak: logs in $WORK"
exit $failed
