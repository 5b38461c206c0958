#!/usr/bin/env bash
# The side-by-side run: the peer project (Godot 3 headless) and the same workload in our
# engine (BM_PeerWorkload), for each N, on this machine; prints mean microseconds per frame,
# the ratio and peak resident memory, and writes <build>/bench/peer.json.
set -euo pipefail
BUILD_DIR=$1
HERE=$(cd "$(dirname "$0")" && pwd)
OUT="$BUILD_DIR/bench"
mkdir -p "$OUT"

missing=$(grep -v -E '^\s*(#|$)' "$HERE/packages.txt" | while read -r pkg; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || echo "$pkg"
done | tr '\n' ' ')
if [ -n "${missing// }" ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "bench: installing $missing"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

ours="$BUILD_DIR/bench/road/bench_road"
[ -x "$ours" ] || { echo "bench: $ours is missing"; exit 1; }
results="$OUT/peer.tsv"
: >"$results"
for n in ${PEER_SIZES:-100 500 2000}; do
    peer_line=$(/usr/bin/time -f "maxrss_kb=%M" godot3-server --path "$HERE" --fixed-fps 60 -- "N=$n" 2>&1 | grep -E '^peer |maxrss_kb=' | tr '\n' ' ')
    peer_us=$(sed -n 's/.*mean_us=\([0-9.]*\).*/\1/p' <<<"$peer_line")
    peer_rss=$(sed -n 's/.*maxrss_kb=\([0-9]*\).*/\1/p' <<<"$peer_line")
    ours_rss=$(/usr/bin/time -f "maxrss_kb=%M" "$ours" --benchmark_filter="BM_PeerWorkload/$n/" \
        --benchmark_out="$OUT/peer-ours-$n.json" --benchmark_out_format=json 2>&1 >/dev/null | sed -n 's/.*maxrss_kb=\([0-9]*\).*/\1/p')
    ours_us=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['benchmarks'][0]['real_time'])" "$OUT/peer-ours-$n.json")
    printf '%s\t%s\t%s\t%s\t%s\n' "$n" "$peer_us" "$ours_us" "$peer_rss" "$ours_rss" >>"$results"
done
python3 - "$results" "$OUT/peer.json" <<'PY'
import json, sys
rows = []
for line in open(sys.argv[1]):
    n, peer, ours, peer_rss, ours_rss = line.split()
    rows.append({"agents": int(n), "peer_us_per_frame": float(peer), "ours_us_per_frame": float(ours),
                 "ratio": float(peer) / float(ours), "peer_peak_rss_kb": int(peer_rss), "ours_peak_rss_kb": int(ours_rss)})
print(f"{'N':>6} {'peer us/frame':>14} {'ours us/frame':>14} {'ratio':>7} {'peer RSS MiB':>13} {'ours RSS MiB':>13}")
for r in rows:
    print(f"{r['agents']:>6} {r['peer_us_per_frame']:>14.1f} {r['ours_us_per_frame']:>14.1f} {r['ratio']:>6.1f}x"
          f" {r['peer_peak_rss_kb'] / 1024:>13.1f} {r['ours_peak_rss_kb'] / 1024:>13.1f}")
json.dump(rows, open(sys.argv[2], "w"), indent=2)
PY
