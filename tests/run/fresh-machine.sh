#!/usr/bin/env bash
# Plays every building command of ./run on a machine where no package is installed and none can
# be: Debian's package tools are stood in for on PATH (dpkg-query knows no package, apt-get update
# succeeds, apt-get install logs what it is asked for and fails, sudo just runs its command). Each
# command must ask for every desktop package no later than the first of the browser build's or the
# back end's, stop with a line naming what could not be installed, and configure nothing.
set -uo pipefail
SRC=${1:?usage: fresh-machine.sh SOURCE_DIR}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

mkdir -p "$WORK/bin" "$WORK/project/tools/web" "$WORK/project/bench/peer" "$WORK/project/server"
cp "$SRC/run" "$SRC/deps.txt" "$WORK/project/"
cp "$SRC/tools/web/deps.txt" "$WORK/project/tools/web/"
cp "$SRC/bench/peer/packages.txt" "$WORK/project/bench/peer/"
# Without its list the back end's packages would read as all installed, and nothing would show
# them asked for before the desktop's.
cp "$SRC/server/packages.txt" "$WORK/project/server/"
cat >"$WORK/bin/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat >"$WORK/bin/apt-get" <<'STUB'
#!/bin/sh
for a in "$@"; do [ "$a" = install ] && { echo "$*" >>"$APT_LOG"; exit 100; }; done
exit 0
STUB
cat >"$WORK/bin/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
# Not root, so the sudo path is the one taken.
cat >"$WORK/bin/id" <<'STUB'
#!/bin/sh
[ "${1:-}" = -u ] && { echo 1000; exit 0; }
exec /usr/bin/id "$@"
STUB
chmod +x "$WORK/bin/"*

packages() { grep -v -E '^\s*(#|$)' "$1"; }
first_line_with() {  # first_line_with LOG PACKAGE: the install call's number that names it, or 0
    awk -v p="$2" '{ for (i = 1; i <= NF; i++) if ($i == p) { print NR; exit } }' "$1"
}

failures=0
fail() { echo "FAIL ./run $1: $2"; failures=$((failures + 1)); }

for cmd in tests web-build web build game bench "bench --peer" fuzz records server deps; do
    log=$WORK/apt-${cmd// /}.log out=$WORK/out-${cmd// /}.txt
    : >"$log"
    rm -rf "$WORK/project/build" "$WORK/project/build-web"
    (cd "$WORK/project" && APT_LOG=$log PATH="$WORK/bin:$PATH" HOME="$WORK/home" timeout 120 ./run $cmd \
        </dev/null >"$out" 2>&1)
    rc=$?
    [ "$rc" = 0 ] && fail "$cmd" "succeeded with nothing installed"
    [ "$rc" = 124 ] && fail "$cmd" "did not stop"
    first_web=999999
    for pkg in $(packages "$WORK/project/tools/web/deps.txt") $(packages "$WORK/project/bench/peer/packages.txt") \
        $(packages "$WORK/project/server/packages.txt"); do
        n=$(first_line_with "$log" "$pkg")
        [ -n "$n" ] && [ "$n" -lt "$first_web" ] && first_web=$n
    done
    for pkg in $(packages "$WORK/project/deps.txt"); do
        n=$(first_line_with "$log" "$pkg")
        if [ -z "$n" ]; then fail "$cmd" "never asked for $pkg"; break; fi
        if [ "$n" -gt "$first_web" ]; then fail "$cmd" "asked for $pkg after a browser package"; break; fi
    done
    grep -q "run: could not install: .*$(packages "$WORK/project/deps.txt" | head -1)" "$out" ||
        fail "$cmd" "no line names what could not be installed"
    [ -e "$WORK/project/build" ] || [ -e "$WORK/project/build-web" ] && fail "$cmd" "configured a build"
    if [ "$failures" != 0 ]; then
        echo "--- ./run $cmd printed:"; cat "$out"; echo "--- apt-get install calls:"; cat "$log"
        exit 1
    fi
    echo "ok ./run $cmd: $(wc -l <"$log") install call(s), stopped with: $(grep 'could not install' "$out" | cut -c1-80)"
done
