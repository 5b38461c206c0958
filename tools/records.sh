#!/usr/bin/env bash
# ./run records [--force]: makes the recorded plays in tests/records again, from real plays
# of the autoplay bot against the development back end. A record this build still replays
# to its digest is kept (a new one would differ in its clock readings alone) unless --force
# is given; the others are recorded anew, and one line per record says whether it changed
# and, if so, where the old one parted from this build's play.
set -euo pipefail
BUILD_DIR=$1
shift
FORCE=0
[ "${1:-}" = "--force" ] && FORCE=1
ROOT=$(cd "$(dirname "$0")/.." && pwd)
GAME="$BUILD_DIR/app/zelkora"
BACKEND="$BUILD_DIR/tools/backend/zelkora-backend"
OUT="$ROOT/tests/records"
WORK=$(mktemp -d)
BACKEND_PID=""
cleanup() {
    [ -n "$BACKEND_PID" ] && kill "$BACKEND_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$OUT"

start_backend_on() {  # CATALOG LOG: sets BACKEND_PID and BACKEND_URL
    "$BACKEND" --port 0 --catalog "$1" >"$2" 2>&1 &
    BACKEND_PID=$!
    BACKEND_URL=""
    for _ in $(seq 1 100); do
        BACKEND_URL=$(grep -o -m1 -E 'listening on http://[^ ]+' "$2" 2>/dev/null | sed 's/listening on //' || true)
        [ -n "$BACKEND_URL" ] && return 0
        sleep 0.05
    done
    echo "records: the development back end did not start; see $2" >&2
    exit 1
}

# The catalogue as committed, and one whose region check answers "in the EEA".
cp -r "$ROOT/tools/backend/catalog" "$WORK/catalog"
cp -r "$ROOT/tools/backend/catalog" "$WORK/catalog-eea"
sed -i 's/"InEEA": *false/"InEEA": true/' "$WORK/catalog-eea/settings.json"
grep -q '"InEEA": *true' "$WORK/catalog-eea/settings.json" || { echo "records: cannot set InEEA" >&2; exit 1; }

changed=0
# make_record NAME CATALOG ARGS...: records one play. With PREPLAY_LEVELS=N the bot first
# wins N levels unrecorded, so the record starts from a player's saved progress.
make_record() {
    local name=$1 catalog=$2
    shift 2
    local file="$OUT/$name.zrec"
    if [ "$FORCE" = 0 ] && [ -f "$file" ]; then
        if verdict=$("$GAME" --headless --replay "$file" --log-level error 2>&1); then
            echo "records: $name unchanged"
            return 0
        fi
        why=$(echo "$verdict" | grep -m1 -E '^replay:|cannot replay' || echo "$verdict" | tail -1)
    else
        why="recorded anew"
    fi
    start_backend_on "$WORK/$catalog" "$WORK/$name-backend.log"
    rm -rf "$WORK/$name-data"
    mkdir -p "$WORK/$name-data"
    if [ "${PREPLAY_LEVELS:-0}" != 0 ]; then
        "$GAME" --headless --fixed-dt 0.0166667 --seed 12345 --data-dir "$WORK/$name-data" --backend "$BACKEND_URL" \
            --log-level error --autoplay --levels "$PREPLAY_LEVELS" >"$WORK/$name-preplay.log" 2>&1 || true
    fi
    "$GAME" --headless --fixed-dt 0.0166667 --seed 12345 --data-dir "$WORK/$name-data" --backend "$BACKEND_URL" \
        --log-level error "$@" --record "$WORK/$name.zrec" >"$WORK/$name.log" 2>&1 || true
    kill "$BACKEND_PID" 2>/dev/null || true
    wait "$BACKEND_PID" 2>/dev/null || true
    BACKEND_PID=""
    grep -E '^level|^record:' "$WORK/$name.log" | sed "s/^/records: $name: /" || true
    if ! "$GAME" --headless --replay "$WORK/$name.zrec" --log-level error >"$WORK/$name-replay.log" 2>&1; then
        echo "records: $name: the new record does not replay:" >&2
        cat "$WORK/$name-replay.log" >&2
        exit 1
    fi
    mv "$WORK/$name.zrec" "$file"
    echo "records: $name CHANGED ($why); now $("$GAME" --record-info "$file" | head -1)"
    changed=$((changed + 1))
}

make_record won-level catalog --autoplay --levels 1
# Level 3 has traffic; a bot heading for it is knocked down and offered a revive.
PREPLAY_LEVELS=2 make_record loss-revive catalog --autoplay-careless --levels 1
make_record eea-consent catalog-eea --autoplay --levels 1 --frames 900
echo "records: $changed changed"
