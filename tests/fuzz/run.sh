#!/usr/bin/env bash
# ./run fuzz [SECONDS]: builds the libFuzzer targets with clang and runs each for SECONDS
# (default 60) on seeds from the committed corpus, the assets and the back end's catalogue.
# Any crash, hang or sanitizer report fails the run; the reproducer is kept in the work folder.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SECONDS_EACH=${1:-60}
BUILD="$ROOT/build-fuzz"
WORK="$BUILD/work"
CC=clang-14 CXX=clang++-14 cmake -S "$ROOT" -B "$BUILD" -DZELK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target fuzzers >/dev/null
rm -rf "$WORK"
mkdir -p "$WORK"

seed() {  # seed NAME FILES...
    local dir="$WORK/$1"
    mkdir -p "$dir"
    shift
    for f in "$@"; do [ -f "$f" ] && cp "$f" "$dir/$(echo "$f" | tr '/ ' '__')"; done
    return 0
}
shopt -s nullglob globstar
for target in "$ROOT"/tests/fuzz/corpus/*/; do
    name=$(basename "$target")
    seed "$name" "$target"*
done
seed image "$ROOT"/tools/backend/catalog/ads/**/*.png "$ROOT"/tools/backend/catalog/ads/**/*.jpg "$ROOT"/assets/**/*.png
seed video "$ROOT"/tools/backend/catalog/ads/**/*.mp4
seed template "$ROOT"/assets/**/*.json
seed model "$ROOT"/assets/**/*.glb
for f in "$ROOT"/tests/fuzz/targets/*.seeds; do
    # A target's seed list: one glob per line, relative to the project.
    name=$(basename "$f" .seeds)
    while read -r pattern; do
        [ -z "$pattern" ] && continue
        seed "$name" $ROOT/$pattern
    done < "$f"
done

failed=0
for exe in "$BUILD"/tests/fuzz/fuzz_*; do
    [ -x "$exe" ] || continue
    name=$(basename "$exe")
    corpus="$WORK/${name#fuzz_}"
    mkdir -p "$corpus"
    log="$WORK/$name.log"
    # FUZZ_SEED makes a short run repeat itself (the one inside ./run tests sets it).
    if (cd "$WORK" && ASAN_OPTIONS=detect_leaks=0 "$exe" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
            ${FUZZ_SEED:+-seed=$FUZZ_SEED} \
            -max_len=65536 "$corpus" >"$log" 2>&1); then
        echo "fuzz: $name ok ($(grep -o -E '^Done [0-9]+ runs' "$log" | grep -o -E '[0-9]+' | tail -1) runs)"
    else
        echo "fuzz: $name FAILED; see $log"
        tail -30 "$log"
        failed=1
    fi
done
exit $failed
