#!/usr/bin/env bash
# The browser build's libraries from a warm cache on a machine without package access: apt-get
# is stood in for by a tool that logs and fails, emcc by one that only tells its version. With
# every library in the cache the script prints the cached folders (the newest finished one of
# each) and never asks apt; with one missing it asks, and stops with 3 when apt cannot answer.
set -uo pipefail
SRC=${1:?usage: build-libs-cache.sh SOURCE_DIR}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/bin" "$WORK/cache"
cat >"$WORK/bin/emcc" <<'STUB'
#!/bin/sh
[ "$1" = -dumpversion ] && { echo 9.9.9; exit 0; }
echo "emcc $*" >>"$TOOL_LOG"
exit 1
STUB
cat >"$WORK/bin/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >>"$TOOL_LOG"
exit 100
STUB
chmod +x "$WORK/bin/emcc" "$WORK/bin/apt-get"
export TOOL_LOG=$WORK/tools.log ZELK_WEB_CACHE=$WORK/cache PATH=$WORK/bin:$PATH
: >"$TOOL_LOG"

# The cache as builds leave it, its names from the script's own recipes: each library at 2.0,
# an older 1.9 beside it and a 10.0 whose build never finished.
expected=$(
    source "$SRC/tools/web/build-libs.sh"
    EMVERSION=9.9.9
    for entry in "${LIBRARIES[@]}"; do
        pkg=${entry%%:*} fn=${entry#*:}
        for version in 1.9-1 2.0-1 10.0-1; do
            dir=$(prefix_of "$pkg" "$version" "$fn")
            mkdir -p "$dir"
            [ "$version" = 10.0-1 ] || touch "$dir/.built"
        done
        printf '%s;' "$(prefix_of "$pkg" 2.0-1 "$fn")"
    done
)
expected=${expected%;}
failed=0
[ -n "$expected" ] || { echo "FAILED: the script's cache names could not be read"; exit 1; }

out=$(bash "$SRC/tools/web/build-libs.sh" 2>"$WORK/err")
rc=$?
if [ "$rc" != 0 ]; then echo "FAILED: a warm cache: exit $rc: $(cat "$WORK/err")"; failed=1; fi
if [ "$(tail -1 <<<"$out")" != "$expected" ]; then
    echo "FAILED: a warm cache gave the prefixes"; echo "  $(tail -1 <<<"$out")"; echo "expected"; echo "  $expected"; failed=1
fi
if [ -s "$TOOL_LOG" ]; then echo "FAILED: a warm cache asked: $(cat "$TOOL_LOG")"; failed=1; fi

# One library missing: apt is asked for it, and here cannot answer.
rm -rf "$WORK/cache"/libmd-*
: >"$TOOL_LOG"
bash "$SRC/tools/web/build-libs.sh" >/dev/null 2>"$WORK/err"
rc=$?
if [ "$rc" != 3 ]; then echo "FAILED: a cache without libmd: exit $rc, not 3: $(cat "$WORK/err")"; failed=1; fi
if ! grep -q '^apt-get' "$TOOL_LOG"; then echo "FAILED: a cache without libmd did not ask apt"; failed=1; fi

[ "$failed" = 0 ] && echo "build-libs: a warm cache is used without apt"
exit "$failed"
