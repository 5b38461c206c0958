#!/usr/bin/env bash
# Runs every benchmark suite, prints a short table and keeps the JSON in <build>/bench/.
set -euo pipefail
BUILD_DIR=$1
shift || true
OUT="$BUILD_DIR/bench"
mkdir -p "$OUT"
shopt -s nullglob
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
    allocs = b.get("allocs/iter")
    extra = f"  allocs/iter {allocs:.2f}" if allocs is not None else ""
    print(f"{b['run_name']:<48} {b['real_time']:>12.2f} {b['time_unit']}{extra}")
PY
done
