#!/usr/bin/env bash
# server/pg/stop.sh DIR [--remove]: stops the cluster start.sh started in DIR (fast: open
# sessions are ended) and, with --remove, deletes DIR.
set -uo pipefail
DIR=${1:?usage: stop.sh DIR [--remove]}
bindir=${ZELK_PG_BIN:-}
if [ -z "$bindir" ]; then
    for candidate in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
        [ -x "$candidate/pg_ctl" ] && { bindir=$candidate; break; }
    done
fi
as_owner=()
[ "$(id -u)" -eq 0 ] && as_owner=(runuser -u postgres --)
if [ -n "$bindir" ] && [ -f "$DIR/data/postmaster.pid" ]; then
    "${as_owner[@]}" "$bindir/pg_ctl" -D "$DIR/data" -m fast -w -t 30 stop >/dev/null 2>&1 ||
        { echo "stop.sh: pg_ctl stop failed; see $DIR/server.log" >&2; }
fi
[ "${2:-}" = --remove ] && rm -rf "$DIR"
exit 0
