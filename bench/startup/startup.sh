#!/usr/bin/env bash
# Start-up to the first interactive main-menu frame, with the development back end on
# loopback: headless, and in a window under Xvfb (first drawn menu frame). Cold (a fresh
# data folder) and warm (the same folder again). Prints a table and writes
# <build>/bench/startup.json.
set -euo pipefail
BUILD_DIR=$1
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
OUT="$BUILD_DIR/bench"
PROBE="$BUILD_DIR/bench/startup/startup_probe"
mkdir -p "$OUT"
work=$(mktemp -d)
log="$work/backend.log"
# shellcheck source=../../tools/backend/start.sh
source "$ROOT/tools/backend/start.sh"
start_backend "$BUILD_DIR" "$log"
trap 'kill "$BACKEND_PID" 2>/dev/null || true; rm -rf "$work"' EXIT
url=$BACKEND_URL
[ -n "$url" ] || { echo "startup: the back end did not start; see $log"; exit 1; }

python3 - "$PROBE" "$url" "$work" "$OUT/startup.json" <<'PY'
import json, os, re, statistics, subprocess, sys, time
probe, url, work, out = sys.argv[1:5]
env = dict(os.environ, SDL_AUDIODRIVER="dummy")

def once(data, windowed):
    cmd = [probe, "--data-dir", data, "--backend", url, "--fixed-dt", "0.0166667", "--log-level", "error"]
    if not windowed:
        cmd.append("--headless")
    else:
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1280x720x24"] + cmd
    start = time.monotonic()
    done = subprocess.run(cmd, capture_output=True, text=True, env=env, timeout=120)
    line = next((l for l in done.stdout.splitlines() if l.startswith("menu_")), "")
    m = re.search(r"monotonic=([0-9.]+) since_main_ms=([0-9.]+) frames=(\d+) peak_rss_kb=(\d+)", line)
    if not m:
        return {"error": (line or done.stderr.strip()[-300:])}
    # Under xvfb-run the process start includes the X server's; since_main is the game's own part.
    return {"to_menu_ms": (float(m.group(1)) - start) * 1000, "since_main_ms": float(m.group(2)),
            "frames": int(m.group(3)), "peak_rss_kb": int(m.group(4))}

rows = {}
for windowed in (False, True):
    for kind in ("cold", "warm"):
        runs = []
        for i in range(5):
            data = os.path.join(work, f"data-{windowed}-{i}")
            if kind == "cold":
                subprocess.run(["rm", "-rf", data])
            else:
                once(data, windowed)  # the first start fills the folder
            runs.append(once(data, windowed))
        ok = [r for r in runs if "error" not in r]
        name = ("windowed" if windowed else "headless") + "/" + kind
        if not ok:
            rows[name] = {"error": runs[0]["error"]}
            continue
        rows[name] = {k: statistics.median(r[k] for r in ok) for k in ok[0]}
print(f"{'start':<18} {'to menu ms':>11} {'since main ms':>14} {'frames':>7} {'peak RSS MiB':>13}")
for name, r in rows.items():
    if "error" in r:
        print(f"{name:<18} failed: {r['error']}")
        continue
    print(f"{name:<18} {r['to_menu_ms']:>11.1f} {r['since_main_ms']:>14.1f} {r['frames']:>7.0f} {r['peak_rss_kb'] / 1024:>13.1f}")
json.dump(rows, open(out, "w"), indent=2)
PY
