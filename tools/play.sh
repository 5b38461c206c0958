#!/usr/bin/env bash
# ./run game: starts the development back end on a free loopback port, runs the game
# pointed at it (a window when a display exists, otherwise headless autoplay), and stops
# the back end when the game ends.
set -euo pipefail
BUILD_DIR=$1
shift
ROOT=$(cd "$(dirname "$0")/.." && pwd)
GAME="$BUILD_DIR/app/zelkora"
BACKEND="$BUILD_DIR/tools/backend/zelkora-backend"
DATA_DIR=${ZELK_DATA_DIR:-$BUILD_DIR/play-data}
mkdir -p "$DATA_DIR"

args=()
if [ -x "$BACKEND" ]; then
    log="$DATA_DIR/backend.log"
    # shellcheck source=backend/start.sh
    source "$ROOT/tools/backend/start.sh"
    start_backend "$BUILD_DIR" "$log"
    trap 'kill "$BACKEND_PID" 2>/dev/null || true' EXIT
    if [ -n "$BACKEND_URL" ]; then
        echo "play: development back end on $BACKEND_URL"
        args+=(--backend "$BACKEND_URL")
    else
        echo "play: the development back end did not start; see $log"
    fi
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [[ " $* " != *" --headless "* ]]; then
    echo "play: no display; playing three levels headless with the autoplay bot"
    args+=(--headless --autoplay --levels 3 --fixed-dt 0.0166667)
fi

"$GAME" --data-dir "$DATA_DIR" "${args[@]}" "$@"
