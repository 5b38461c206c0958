#!/usr/bin/env bash
# Runs every benchmark suite, prints a short table and keeps the JSON in <build>/bench/.
#   bench/run.sh BUILD_DIR [benchmark flags...]   every suite
#   bench/run.sh BUILD_DIR --peer                  the side-by-side run with the peer engine
set -euo pipefail
BUILD_DIR=$1
shift || true
OUT="$BUILD_DIR/bench"
mkdir -p "$OUT"
if [ "${1:-}" = "--peer" ]; then
    exec "$(dirname "$0")/peer/compare.sh" "$BUILD_DIR"
fi
shopt -s nullglob
printf '%-48s %14s %14s  %s\n' benchmark median p99/frame "allocs/iter"
for exe in "$BUILD_DIR"/bench/*/bench_*; do
    [ -x "$exe" ] || continue
    name=$(basename "$exe")
    "$exe" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_out="$OUT/$name.json" --benchmark_out_format=json "$@" >/dev/null 2>"$OUT/$name.log" \
        || { echo "$name failed; see $OUT/$name.log"; continue; }
    python3 - "$OUT/$name.json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
for b in data["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    if b.get("error_occurred"):
        print(f"{b['run_name']:<48} skipped: {b.get('error_message', '')}")
        continue
    allocs = b.get("allocs/iter")
    p99 = b.get("p99_us")
    p99_text = f"{p99:>11.1f} us" if p99 is not None else f"{'':>14}"
    allocs_text = f"{allocs:.2f}" if allocs is not None else ""
    print(f"{b['run_name']:<48} {b['real_time']:>11.2f} {b['time_unit']} {p99_text}  {allocs_text}")
PY
done
# The production back end's catalogue at 10,000 projects and 1,000,000 creatives: an
# instance's start and its rebuild after an edit, against a throwaway PostgreSQL.
if [ -x "$BUILD_DIR/bench/server/catalogue_figures" ]; then
    echo
    echo "catalogue in PostgreSQL:"
    "$(dirname "$0")/server/catalogue.sh" "$BUILD_DIR" 2>&1 | sed 's/^/  /' || echo "  catalogue figures failed"
fi
# Start-up and peak memory of the game itself (not a Google Benchmark suite).
if [ -x "$BUILD_DIR/bench/startup/startup_probe" ] && [ -x "$BUILD_DIR/tools/backend/zelkora-backend" ]; then
    echo
    "$(dirname "$0")/startup/startup.sh" "$BUILD_DIR" || echo "start-up probe failed"
fi
# Frame times and peak memory of a ten-level play, recorded then replayed.
if [ -x "$BUILD_DIR/app/zelkora" ] && [ -x "$BUILD_DIR/tools/backend/zelkora-backend" ]; then
    echo
    echo "ten levels recorded and replayed (headless):"
    "$(dirname "$0")/frames/frames.sh" "$BUILD_DIR" || echo "frame-time run failed"
fi
# A real play as a benchmark: the recorded won level replayed headless, several times.
RECORD="$(dirname "$0")/../tests/records/won-level.zrec"
if [ -x "$BUILD_DIR/app/zelkora" ] && [ -f "$RECORD" ]; then
    echo
    echo "replay of the won level (headless), 3 runs:"
    for _ in 1 2 3; do
        "$BUILD_DIR/app/zelkora" --headless --replay "$RECORD" --log-level error | grep -E '^replay:' | sed 's/^/  /' \
            || echo "  replay failed"
    done
fi
