#!/usr/bin/env bash
# bench/server/run.sh BUILD_DIR [OUT]: the production back end's figures on this machine's
# loopback, through server/stack/start.sh (PostgreSQL, instances, nginx, HAProxy), with
# zelk-loadgen (a fixed-rate, open-loop generator: see LoadGen.cpp). Bounded: every load run
# lasts 5 to 20 s and the whole about four minutes. Writes one JSON line per figure to OUT
# (default: bench/server/results.jsonl) and a table to stdout. Never run by ./run tests.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:?usage: run.sh BUILD_DIR [OUT]}" && pwd)
OUT=${2:-$ROOT/bench/server/results.jsonl}
LOADGEN=$BUILD/bench/server/zelk-loadgen
PSQL=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r | head -1)/psql
PROJECTS=${ZELK_BENCH_PROJECTS:-1000}
SOURCES=${ZELK_BENCH_SOURCES:-127.0.0.2-127.0.1.254}  # 509 client addresses
CONNECTIONS=${ZELK_BENCH_CONNECTIONS:-256}
GEN_THREADS=${ZELK_BENCH_GEN_THREADS:-4}
export ZELK_THREADS=${ZELK_THREADS:-3} ZELK_HAPROXY_THREADS=${ZELK_HAPROXY_THREADS:-4} ZELK_NGINX_WORKERS=${ZELK_NGINX_WORKERS:-4}
[ -x "$LOADGEN" ] || { echo "run.sh: build zelk-loadgen first" >&2; exit 1; }
T=$(mktemp -d "${TMPDIR:-/tmp}/zelk-server-bench.XXXXXX")
STACK=$T/stack
chmod o+x "$T"  # the cluster runs as postgres, which must reach its folder
cleanup() { "$ROOT/server/stack/stop.sh" "$STACK" >/dev/null 2>&1; rm -rf "$T"; }
trap cleanup EXIT
: >"$OUT"

python3 "$ROOT/bench/server/make_catalog.py" "$ROOT/tools/backend/catalog" "$T/catalog" "$PROJECTS"
# Creatives named by their content: a 100 KB image and a 10 MB video.
mkdir -p "$T/catalog/ads/bench"
head -c 102400 /dev/urandom >"$T/image"
head -c 10485760 /dev/urandom >"$T/video"
image=$(sha256sum "$T/image" | cut -c1-64).png
video=$(sha256sum "$T/video" | cut -c1-64).mp4
mv "$T/image" "$T/catalog/ads/bench/$image"
mv "$T/video" "$T/catalog/ads/bench/$video"
echo "GET /marloads/ads/bench/$image" >"$T/image.txt"
python3 -c "
import random
random.seed(1)
size = 10485760
for _ in range(2000):
    a = random.randrange(0, size - 1048576)
    print('GET /marloads/ads/bench/$video range=%d-%d' % (a, a + 1048575))" >"$T/video.txt"

start_stack() {
    "$ROOT/server/stack/stop.sh" "$STACK" >/dev/null 2>&1 || true
    rm -rf "$STACK"
    ZELK_INSTANCES=$1 ZELK_CATALOG=$T/catalog "$ROOT/server/stack/start.sh" "$BUILD" "$STACK" >/dev/null
    PORT=$(cat "$STACK/port")
}
load() {  # NAME EXTRA_LOADGEN_ARGS...: one run, its JSON line kept under NAME
    local name=$1
    shift
    local line
    line=$("$LOADGEN" --target "127.0.0.1:$PORT" --sources "$SOURCES" --threads "$GEN_THREADS" "$@")
    echo "{\"figure\":\"$name\",${line#\{}" >>"$OUT"
    echo "$line"
}
field() { python3 -c "import json,sys; print(json.loads(sys.argv[1])[sys.argv[2]])" "$1" "$2"; }

# The start-up mix through HAProxy, with two and with four instances.
for n in 2 4; do
    start_stack "$n"
    sleep 1
    peak=$(load "mix peak, $n instances" --requests "$T/catalog/requests.txt" --connections "$CONNECTIONS" --seconds 8)
    half=$(python3 -c "print(int($(field "$peak" rps) / 2))")
    load "mix at half the peak ($half/s), $n instances" --requests "$T/catalog/requests.txt" --connections "$CONNECTIONS" \
        --rate "$half" --seconds 10 >/dev/null
done

# Creatives through HAProxy and nginx.
start_stack 2
load "100 KB image" --requests "$T/image.txt" --connections 64 --seconds 5 >/dev/null
load "10 MB video, 1 MB ranges" --requests "$T/video.txt" --connections 64 --seconds 5 >/dev/null

# Faults under a steady 10,000 requests a second.
RATE=${ZELK_BENCH_FAULT_RATE:-10000}
under_load() {  # NAME SECONDS: load in the background; its line lands in OUT
    load "$1" --requests "$T/catalog/requests.txt" --connections "$CONNECTIONS" --rate "$RATE" --seconds "$2" \
        --series "$T/series" >/dev/null &
    LOAD_PID=$!
}
# One instance killed, started again 3 s later.
under_load "SIGKILL of an instance, restarted after 3 s" 15
sleep 5
kill -KILL "$(cat "$STACK/instance-1.pid")"
sleep 3
# exec: the pid noted is the instance's own, so the stop at the end finds it.
(eval "exec $(cat "$STACK/instance-1.cmd")") >>"$STACK/instance-1.out" 2>>"$STACK/instance-1.err" &
echo $! >"$STACK/instance-1.pid"
wait "$LOAD_PID"
# PostgreSQL stopped for 10 s.
under_load "PostgreSQL stopped for 10 s" 18
sleep 4
"$ROOT/server/pg/stop.sh" "$STACK/pg"
sleep 10
"$ROOT/server/pg/start.sh" "$STACK/pg" >/dev/null
wait "$LOAD_PID"
# An edit under load: the time from its commit until every instance serves it.
under_load "an edit under load" 10
sleep 3
edit_ms=$(python3 - "$STACK" "$PSQL" <<'PY'
import socket, subprocess, sys, time
stack, psql = sys.argv[1], sys.argv[2]
conninfo = open(stack + "/conninfo").read().strip()
ports = [int(l.split()[1]) for l in open(stack + "/instances")]
name = "Edited %d" % int(time.time())
sig = "MWSIG-7f3a9c2e5b8d4016a2c7e9f1b3d5a8c04e61"
body = "ProjectId1=1002&Signature=%s&Platform=Google&Count=1" % sig
def ask(port):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(("PROXY TCP4 127.0.0.250 127.0.0.1 1 2\r\nPOST /marloads/scripts/fetchcpadurl.php HTTP/1.1\r\nHost: b\r\n"
               "Connection: close\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n%s" % (len(body), body)).encode())
    data = b""
    while True:
        d = s.recv(65536)
        if not d: break
        data += d
    return data.decode(errors="replace")
subprocess.run([psql, conninfo, "-qAtc", "UPDATE projects SET name = '%s' WHERE id = 1002" % name], check=True)
committed = time.monotonic()
waiting = set(ports)
while waiting and time.monotonic() - committed < 10:
    waiting = {p for p in waiting if name not in ask(p)}
    time.sleep(0.002)
print(-1 if waiting else int((time.monotonic() - committed) * 1000))
PY
)
wait "$LOAD_PID"
echo "{\"figure\":\"edit served by every instance\",\"ms_after_commit\":$edit_ms}" >>"$OUT"

python3 - "$OUT" <<'PY'
import json, sys
print("| figure | requests/s | MB/s | p50 ms | p99 ms | p99.9 ms | max ms | failed | non-2xx |")
print("|---|---|---|---|---|---|---|---|---|")
for line in open(sys.argv[1]):
    r = json.loads(line)
    if "rps" not in r:
        print("| %s | %s ms after the commit |||||||" % (r["figure"], r["ms_after_commit"]))
        continue
    print("| %s | %d | %.0f | %.2f | %.2f | %.2f | %.1f | %d | %d |" % (r["figure"], r["rps"], r["bytes_per_s"] / 1e6, r["p50_ms"], r["p99_ms"], r["p999_ms"], r["max_ms"], r["failed"], r["non2xx"]))
PY
