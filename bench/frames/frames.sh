#!/usr/bin/env bash
# Frame times of a ten-level play: the autoplay bot wins ten levels against the development
# back end on loopback while the game records the play; the record is then replayed headless
# (FRAMES_ROUNDS times, default 3; under `taskset -c $FRAMES_CPUS` when that is set) with
# --frame-times. Per replay: the median, 99th percentile and longest frame's work (less the
# replay's own digest checks), the frames over 4 ms outside the frames that switch scenes, and
# the longest scene-switch frame. Then the peak resident memory of one replay headless and one
# in a window under Xvfb (drawing every 16th frame).
#   bench/frames/frames.sh BUILD_DIR        writes BUILD_DIR/bench/frames.json
set -euo pipefail
BUILD_DIR=$(cd "$1" && pwd)
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
OUT="$BUILD_DIR/bench"
GAME="$BUILD_DIR/app/zelkora"
LEVELS=${FRAMES_LEVELS:-10}
mkdir -p "$OUT"
work=$(mktemp -d)
# shellcheck source=../../tools/backend/start.sh
source "$ROOT/tools/backend/start.sh"
start_backend "$BUILD_DIR" "$work/backend.log"
trap 'kill "$BACKEND_PID" 2>/dev/null || true; rm -rf "$work"' EXIT
[ -n "$BACKEND_URL" ] || { echo "frames: the back end did not start; see $work/backend.log"; exit 1; }
record="$OUT/frames-$LEVELS-levels.zrec"
mkdir -p "$work/data"
"$GAME" --headless --fixed-dt 0.0166667 --seed 9 --data-dir "$work/data" --backend "$BACKEND_URL" --log-level error \
    --autoplay --levels "$LEVELS" --record "$record" >"$work/record.log" 2>&1 ||
    { echo "frames: the ten-level play failed:"; tail -5 "$work/record.log"; exit 1; }
kill "$BACKEND_PID" 2>/dev/null || true

pin=()
[ -n "${FRAMES_CPUS:-}" ] && pin=(taskset -c "$FRAMES_CPUS")
python3 - "$GAME" "$record" "$work" "$OUT/frames.json" "${FRAMES_ROUNDS:-3}" "${pin[@]}" <<'PY'
import json, os, statistics, subprocess, sys
game, record, work, out, rounds, pin = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), sys.argv[6:]
env = dict(os.environ, SDL_AUDIODRIVER="dummy")

def quantile(values, q):
    s = sorted(values)
    return s[min(len(s) - 1, int(q * len(s)))]

def replay(i):
    times = os.path.join(work, f"times-{i}.txt")
    done = subprocess.run(pin + [game, "--headless", "--replay", record, "--log-level", "error", "--frame-times", times],
                          capture_output=True, text=True, env=env)
    if done.returncode != 0:
        sys.exit("frames: the replay failed: " + (done.stdout + done.stderr).strip()[-400:])
    rows = [line.split() for line in open(times) if line.strip()]
    # The replay's digest checks (every 60th frame) are not the game's work.
    work_ms = [float(r[0]) - (float(r[3]) if len(r) > 3 else 0.0) for r in rows]
    loads = [i for i, r in enumerate(rows) if len(r) > 2 and r[2] == "1"]
    rest = [(i, ms) for i, ms in enumerate(work_ms) if i not in loads]
    over = [(i, round(ms, 2)) for i, ms in rest if ms > 4.0]
    return {"frames": len(work_ms), "median_ms": quantile(work_ms, 0.5), "p99_ms": quantile(work_ms, 0.99),
            "max_ms": max(ms for _, ms in rest), "max_frame": max(rest, key=lambda x: x[1])[0],
            "scene_load_ms": max((work_ms[i] for i in loads), default=0.0), "over_4ms": len(over),
            "over_4ms_frames": over[:20]}

def peak_rss_kb(windowed):
    cmd = ["/usr/bin/time", "-f", "%M", game, "--replay", record, "--log-level", "error"]
    if not windowed:
        cmd.insert(4, "--headless")
    else:
        # Every 16th frame drawn: the same play and textures in a fraction of the time.
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1280x720x24"] + cmd + ["--steps-per-frame", "16"]
    done = subprocess.run(cmd, capture_output=True, text=True, env=env)
    lines = [l for l in done.stderr.strip().splitlines() if l.strip().isdigit()]
    return int(lines[-1]) if done.returncode == 0 and lines else None

runs = [replay(i) for i in range(rounds)]
result = {"levels_record": record, "runs": runs,
          "peak_rss_kb": {"headless": peak_rss_kb(False),
                          "window": peak_rss_kb(True) if subprocess.run(["which", "xvfb-run"], capture_output=True).returncode == 0 else None}}
json.dump(result, open(out, "w"), indent=1)
print(f"{'replay':<8} {'frames':>7} {'median ms':>10} {'p99 ms':>8} {'max ms':>8} {'frame':>6} {'>4 ms':>6} {'scene load ms':>14}")
for i, r in enumerate(runs):
    print(f"{i + 1:<8} {r['frames']:>7} {r['median_ms']:>10.3f} {r['p99_ms']:>8.3f} {r['max_ms']:>8.2f} {r['max_frame']:>6} "
          f"{r['over_4ms']:>6} {r['scene_load_ms']:>14.2f}")
    if r["over_4ms_frames"]:
        print("         over 4 ms (frame, ms):", " ".join(f"{f}:{ms}" for f, ms in r["over_4ms_frames"]))
rss = result["peak_rss_kb"]
fmt = lambda kb: f"{kb / 1024:.1f} MiB" if kb else "n/a"
print(f"peak resident memory over the replay: headless {fmt(rss['headless'])}, window (Xvfb) {fmt(rss['window'])}")
PY
