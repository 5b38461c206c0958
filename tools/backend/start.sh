# Sourced by the scripts that need the development back end:
#   start_backend BUILD_DIR LOG
# starts it on a free loopback port with the committed catalogue, logging to LOG, and sets
# BACKEND_PID and BACKEND_URL (empty when it did not come up within five seconds).
start_backend() {
    local build=$1 log=$2
    local root
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    "$build/tools/backend/zelkora-backend" --port 0 --catalog "$root/tools/backend/catalog" >"$log" 2>&1 &
    BACKEND_PID=$!
    BACKEND_URL=""
    for _ in $(seq 1 100); do
        BACKEND_URL=$(grep -o -m1 -E 'listening on http://[^ ]+' "$log" 2>/dev/null | sed 's/listening on //' || true)
        [ -n "$BACKEND_URL" ] && break
        sleep 0.05
    done
}
