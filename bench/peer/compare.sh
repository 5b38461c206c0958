#!/usr/bin/env bash
# The side-by-side run: the peer project (the reference engine build, headless) and the same
# workload in our engine (BM_PeerWorkload), for each N, on this machine, in turns for
# PEER_ROUNDS rounds (5); prints the median microseconds per frame of each side, their ratio
# (and its range over single rounds) and peak resident memory, and writes
# <build>/bench/peer.json. PEER_BEFORE=<an earlier build's bench_road> runs that one in the
# same turns too, so a change is measured against what it replaces under the same load.
set -euo pipefail
BUILD_DIR=$1
HERE=$(cd "$(dirname "$0")" && pwd)
OUT="$BUILD_DIR/bench"
mkdir -p "$OUT"

# ./run bench --peer installs what this needs (packages.txt).
for tool in godot3-server /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing: ./run bench --peer installs it"; exit 1; }
done

ours="$BUILD_DIR/bench/road/bench_road"
[ -x "$ours" ] || { echo "bench: $ours is missing"; exit 1; }
before=${PEER_BEFORE:-}
[ -z "$before" ] || [ -x "$before" ] || { echo "bench: $before is missing"; exit 1; }
results="$OUT/peer.tsv"
: >"$results"
# Both sides run in turns, several rounds, so a change in the machine's load meets both.
rounds=${PEER_ROUNDS:-5}
for n in ${PEER_SIZES:-100 500 2000}; do
    for round in $(seq "$rounds"); do
        peer_line=$(/usr/bin/time -f "maxrss_kb=%M" godot3-server --path "$HERE" --fixed-fps 60 -- "N=$n" 2>&1 | grep -E '^peer |maxrss_kb=' | tr '\n' ' ')
        peer_us=$(sed -n 's/.*mean_us=\([0-9.]*\).*/\1/p' <<<"$peer_line")
        peer_rss=$(sed -n 's/.*maxrss_kb=\([0-9]*\).*/\1/p' <<<"$peer_line")
        ours_rss=$(/usr/bin/time -f "maxrss_kb=%M" "$ours" --benchmark_filter="BM_PeerWorkload/$n/" \
            --benchmark_out="$OUT/peer-ours-$n.json" --benchmark_out_format=json 2>&1 >/dev/null | sed -n 's/.*maxrss_kb=\([0-9]*\).*/\1/p')
        ours_us=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['benchmarks'][0]['real_time'])" "$OUT/peer-ours-$n.json")
        before_us=-
        if [ -n "$before" ]; then
            "$before" --benchmark_filter="BM_PeerWorkload/$n/" --benchmark_out="$OUT/peer-before-$n.json" \
                --benchmark_out_format=json >/dev/null 2>&1
            before_us=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['benchmarks'][0]['real_time'])" "$OUT/peer-before-$n.json")
        fi
        printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$n" "$peer_us" "$ours_us" "$peer_rss" "$ours_rss" "$before_us" >>"$results"
    done
done
python3 - "$results" "$OUT/peer.json" <<'PY'
import collections, json, statistics, sys
runs = collections.defaultdict(list)
for line in open(sys.argv[1]):
    n, peer, ours, peer_rss, ours_rss, before = line.split()
    runs[int(n)].append((float(peer), float(ours), int(peer_rss), int(ours_rss), None if before == "-" else float(before)))
rows = []
for n, r in sorted(runs.items()):
    peer = statistics.median(x[0] for x in r)
    ours = statistics.median(x[1] for x in r)
    row = {"agents": n, "rounds": len(r), "peer_us_per_frame": peer, "ours_us_per_frame": ours,
           "ratio": peer / ours, "ratio_range": [min(x[0] / x[1] for x in r), max(x[0] / x[1] for x in r)],
           "peer_peak_rss_kb": max(x[2] for x in r), "ours_peak_rss_kb": max(x[3] for x in r)}
    if all(x[4] is not None for x in r):
        before = statistics.median(x[4] for x in r)
        row.update({"before_us_per_frame": before, "before_ratio": peer / before,
                    "before_ratio_range": [min(x[0] / x[4] for x in r), max(x[0] / x[4] for x in r)]})
    rows.append(row)
with_before = bool(rows) and all("before_us_per_frame" in r for r in rows)
print("medians of", rows[0]["rounds"] if rows else 0, "rounds; ratio range over single rounds")
head = f"{'N':>6} {'peer us/frame':>14}"
if with_before:
    head += f" {'before us/frame':>16} {'ratio':>7} {'range':>13}"
head += f" {'ours us/frame':>14} {'ratio':>7} {'range':>13} {'peer RSS MiB':>13} {'ours RSS MiB':>13}"
print(head)
for r in rows:
    line = f"{r['agents']:>6} {r['peer_us_per_frame']:>14.1f}"
    if with_before:
        lo, hi = r["before_ratio_range"]
        line += f" {r['before_us_per_frame']:>16.1f} {r['before_ratio']:>6.1f}x {f'{lo:.1f}-{hi:.1f}x':>13}"
    lo, hi = r["ratio_range"]
    line += (f" {r['ours_us_per_frame']:>14.1f} {r['ratio']:>6.1f}x {f'{lo:.1f}-{hi:.1f}x':>13}"
             f" {r['peer_peak_rss_kb'] / 1024:>13.1f} {r['ours_peak_rss_kb'] / 1024:>13.1f}")
    print(line)
json.dump(rows, open(sys.argv[2], "w"), indent=2)
PY
