#!/usr/bin/env bash
# tests/server/stack/stack_test.sh BUILD_DIR: see CMakeLists.txt beside it.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../../.." && pwd)
BUILD=$1
T=$(mktemp -d "${TMPDIR:-/tmp}/zelk-stack-test.XXXXXX")
chmod o+x "$T"
trap '"$ROOT/server/stack/stop.sh" "$T/stack"; rm -rf "$T"' EXIT
cp -r "$ROOT/tools/backend/catalog" "$T/catalog"
# A content-addressed creative, and a page with a script big enough to compress.
printf 'creative bytes' >"$T/blob"
named=$(sha256sum "$T/blob" | cut -c1-64).png
mv "$T/blob" "$T/catalog/ads/1002/$named"
mkdir -p "$T/site"
printf '<!doctype html><html><head><script>let a = 1;</script></head><body></body></html>' >"$T/site/zelkora.html"
cp "$T/site/zelkora.html" "$T/site/index.html"
python3 -c "print('// filler\n' * 4000)" >"$T/site/zelkora.js"
set +e
url=$(ZELK_CATALOG=$T/catalog ZELK_SITE=$T/site ZELK_THREADS=1 "$ROOT/server/stack/start.sh" "$BUILD" "$T/stack" 2>"$T/start.err" | tail -1)
rc=$?
set -e
if [ $rc -eq 3 ]; then
    echo "server_stack: skipped: $(cat "$T/start.err")"
    exit 77
fi
[ $rc -eq 0 ] || { cat "$T/start.err"; exit 1; }
python3 - "$url" "$T/stack" "$named" <<'PY'
import json, os, signal, sys, time, urllib.request, urllib.error
url, stack, named = sys.argv[1], sys.argv[2], sys.argv[3]
sig = "MWSIG-7f3a9c2e5b8d4016a2c7e9f1b3d5a8c04e61"
failures = []
def check(what, ok):
    if not ok:
        failures.append(what)
        print("FAILED:", what)
def request(path, body=None, headers={}):
    req = urllib.request.Request(url + path, data=body.encode() if body is not None else None, headers=headers)
    try:
        with urllib.request.urlopen(req, timeout=5) as r:
            return r.status, dict((k.lower(), v) for k, v in r.headers.items()), r.read()
    except urllib.error.HTTPError as e:
        return e.code, dict((k.lower(), v) for k, v in e.headers.items()), e.read()

# The kit's requests through the balancer.
s, h, b = request("/zelk/fetchproject.php", "ProjectId=1001&Signature=%s&Version=1&Platform=UDP" % sig)
check("project record", s == 200 and json.loads(b)["ShowCrossPromo"] is True)
s, h, b = request("/zelk/fetchproject.php", "ProjectId=1001&Signature=wrong&Version=1&Platform=UDP")
check("wrong signature gets the error text", s == 200 and b"mismatch" in b.lower())
s, h, b = request("/marloads/scripts/fetchcpadurl.php", "ProjectId1=1002&Signature=%s&Platform=Google&Count=1" % sig)
check("creative records", s == 200 and json.loads(b)["Data"][0]["FileLink"] == "1002/icon.png")
s, h, b = request("/_dev/requests")
check("no development controls", s == 404)

# Creatives through the edge.
s, h, b = request("/marloads/ads/1002/icon.png", headers={"Accept-Encoding": "gzip"})
check("creative served", s == 200 and b[:4] == b"\x89PNG")
check("creative validators", "etag" in h and "last-modified" in h)
check("creative not compressed again", "content-encoding" not in h)
check("a named creative is kept a while", h.get("cache-control") == "public, max-age=300")
s, _, _ = request("/marloads/ads/1002/icon.png", headers={"If-None-Match": h.get("etag", "")})
check("unchanged creative: 304", s == 304)
s, h2, b = request("/marloads/ads/1002/video.mp4", headers={"Range": "bytes=10-19"})
check("a byte range", s == 206 and len(b) == 10 and h2.get("content-range", "").startswith("bytes 10-19/"))
s, h, b = request("/marloads/ads/1002/" + named)
check("content-addressed creative immutable", s == 200 and "immutable" in h.get("cache-control", ""))
s, _, _ = request("/marloads/ads/../projects.json")
check("no way out of the store", s in (400, 404))
s, _, _ = request("/marloads/ads/1002/icon.png", "x=1")
check("no posts to the store", s in (403, 405))

# The page: its own policy, its script compressed.
s, h, b = request("/zelkora.html")
check("page with its policy", s == 200 and "'sha256-" in h.get("content-security-policy", ""))
s, h, b = request("/zelkora.js", headers={"Accept-Encoding": "gzip"})
check("script compressed", s == 200 and h.get("content-encoding") == "gzip")

# Metrics on each instance's loopback port.
instances = [l.split() for l in open(os.path.join(stack, "instances"))]
with urllib.request.urlopen("http://127.0.0.1:%s/metrics" % instances[0][2], timeout=5) as r:
    text = r.read().decode()
check("metrics", "zelkora_requests_total{" in text and "zelkora_request_seconds_bucket{" in text)

# One instance killed: every request still answered (retried on the other).
os.kill(int(open(os.path.join(stack, "instance-1.pid")).read()), signal.SIGKILL)
answered = 0
for i in range(40):
    s, _, b = request("/zelk/fetchadplacements.php", "ProjectId=1001&Signature=%s&Platform=Google" % sig)
    answered += s == 200 and b.startswith(b'{"Data"')
check("all answered with an instance killed (%d of 40)" % answered, answered == 40)
sys.exit(1 if failures else 0)
PY
# Nothing left running once stopped.
pids=$(cat "$T/stack"/*.pid 2>/dev/null; head -1 "$T/stack/pg/data/postmaster.pid" 2>/dev/null || true)
"$ROOT/server/stack/stop.sh" "$T/stack"
for pid in $pids; do
    if kill -0 "$pid" 2>/dev/null && [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" != Z ]; then
        echo "FAILED: process $pid ($(tr '\0' ' ' <"/proc/$pid/cmdline" | cut -c1-80)) still runs after the stop"
        exit 1
    fi
done
echo "server_stack: passed"
