#!/usr/bin/env bash
# Instructions of the frames that stand out in a replayed play, which do not move with the
# machine's load as wall times do. The record is replayed INSTR_REPLAYS times with --frame-times; the
# INSTR_FRAMES (default 40) slowest frames that switched no scene, the first frame after each
# scene switch and the switches themselves are then counted under callgrind (collection on
# for those frames only, a dump each). The wall ms shown are the fastest of the replays.
#   bench/frames/instructions.sh BUILD_DIR [RECORD]   (RECORD: BUILD_DIR/bench/frames-10-levels.zrec)
# Prints one line per frame (instructions, the replay's wall ms) and writes
# BUILD_DIR/bench/frame-instructions.json. INSTR_EXTRA_FRAMES="212,25507" adds frames.
set -euo pipefail
BUILD_DIR=$(cd "$1" && pwd)
RECORD=${2:-$BUILD_DIR/bench/frames-10-levels.zrec}
GAME="$BUILD_DIR/app/zelkora"
command -v valgrind >/dev/null || { echo "instructions: valgrind is not installed"; exit 1; }
[ -f "$RECORD" ] || { echo "instructions: no record $RECORD (bench/frames/frames.sh makes it)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy
# The slowest frames by their fastest of INSTR_REPLAYS (default 3) replays: a frame that
# waited on a busy machine once is not picked for it.
for i in $(seq "${INSTR_REPLAYS:-3}"); do
    "$GAME" --headless --replay "$RECORD" --log-level error --frame-times "$work/times-$i.txt" >"$work/replay.log" 2>&1 ||
        { echo "instructions: the replay failed:"; tail -5 "$work/replay.log"; exit 1; }
done
python3 - "$work" <<'PY'
import glob, os, sys
runs = [[l.split() for l in open(f) if l.strip()] for f in sorted(glob.glob(os.path.join(sys.argv[1], "times-*.txt")))]
best = []
for i, row in enumerate(runs[0]):
    work = min(float(r[i][0]) - (float(r[i][3]) if len(r[i]) > 3 else 0.0) for r in runs if i < len(r))
    best.append(f"{work:.4f} {row[1]} {row[2]} 0")
open(os.path.join(sys.argv[1], "times.txt"), "w").write("\n".join(best) + "\n")
PY
frames=$(python3 - "$work/times.txt" "${INSTR_FRAMES:-40}" "${INSTR_EXTRA_FRAMES:-}" <<'PY'
import sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
work = [float(r[0]) - (float(r[3]) if len(r) > 3 else 0.0) for r in rows]
loads = {i for i, r in enumerate(rows) if len(r) > 2 and r[2] == "1"}
picked = set(sorted((i for i in range(len(work)) if i not in loads), key=lambda i: -work[i])[: int(sys.argv[2])])
picked |= loads | {i + 1 for i in loads if i + 1 < len(work)}
picked |= {int(f) for f in sys.argv[3].split(",") if f.strip()}
print(",".join(str(i) for i in sorted(picked)))
PY
)
valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$work/cg.out" \
    "$GAME" --headless --replay "$RECORD" --log-level error --count-frames "$frames" >"$work/cg.log" 2>&1 ||
    { echo "instructions: the replay under callgrind failed:"; tail -5 "$work/cg.log"; exit 1; }
python3 - "$work" "$work/times.txt" "$BUILD_DIR/bench/frame-instructions.json" "$RECORD" <<'PY'
import glob, json, os, re, sys
work, times, out, record = sys.argv[1:5]
rows = [l.split() for l in open(times) if l.strip()]
result = []
for path in glob.glob(os.path.join(work, "cg.out.*")):
    frame, total = None, None
    for line in open(path, errors="replace"):
        m = re.match(r"desc: Trigger: Client Request: frame (\d+)", line)
        if m: frame = int(m.group(1))
        m = re.match(r"(?:summary|totals): (\d+)", line)
        if m: total = int(m.group(1))
    if frame is None or total is None: continue
    r = rows[frame] if frame < len(rows) else ["0", "0", "0", "0"]
    result.append({"frame": frame, "instructions": total, "wall_ms": round(float(r[0]), 3),
                   "scene_switch": len(r) > 2 and r[2] == "1"})
result.sort(key=lambda x: x["frame"])
json.dump({"record": record, "frames": result}, open(out, "w"), indent=1)
print(f"{'frame':>7} {'instructions':>14} {'wall ms':>8}  scene switch")
for x in result:
    print(f"{x['frame']:>7} {x['instructions'] / 1e6:>12.1f} M {x['wall_ms']:>8.2f}  {'yes' if x['scene_switch'] else ''}")
rest = [x for x in result if not x["scene_switch"]]
if rest:
    top = max(rest, key=lambda x: x["instructions"])
    print(f"most instructions outside a scene switch: frame {top['frame']}, {top['instructions'] / 1e6:.1f} M")
PY
