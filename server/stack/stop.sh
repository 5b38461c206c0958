#!/usr/bin/env bash
# server/stack/stop.sh DIR: stops what server/stack/start.sh DIR started (HAProxy, nginx, the
# instances, PostgreSQL), each by the pid it wrote, and waits for each to be gone.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
DIR=${1:?usage: stop.sh DIR}
[ -d "$DIR" ] || exit 0
# Whether a process runs (an exited one its parent has not reaped yet does not).
alive() { [ -n "$1" ] && kill -0 "$1" 2>/dev/null && [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" != Z ]; }
stop_pid() {
    local pid=$1
    alive "$pid" || return 0
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 100); do alive "$pid" || return 0; sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null
    for _ in $(seq 40); do alive "$pid" || return 0; sleep 0.05; done
}
for file in "$DIR/haproxy.pid" "$DIR/nginx.pid" "$DIR"/instance-*.pid; do
    [ -f "$file" ] && stop_pid "$(head -1 "$file")"
done
[ -d "$DIR/pg" ] && "$ROOT/server/pg/stop.sh" "$DIR/pg" >/dev/null 2>&1
exit 0
