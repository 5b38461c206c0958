#!/usr/bin/env bash
# server/pg/start.sh DIR: starts a throwaway PostgreSQL cluster in DIR (created if missing),
# reachable only on a Unix socket in DIR/socket, with a database "zelkora". Prints one line,
# the libpq connection string. As root the cluster runs as the unprivileged user "postgres"
# (initdb refuses root). The data dies with DIR: durability settings are off for speed.
# Stop it with server/pg/stop.sh DIR. Exits 3 when PostgreSQL is not installed.
set -euo pipefail
DIR=${1:?usage: start.sh DIR}
mkdir -p "$DIR"
DIR=$(cd "$DIR" && pwd)

bindir=${ZELK_PG_BIN:-}
if [ -z "$bindir" ]; then
    for candidate in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
        [ -x "$candidate/initdb" ] && { bindir=$candidate; break; }
    done
fi
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ] || [ ! -x "$bindir/pg_ctl" ]; then
    echo "start.sh: PostgreSQL's server programs (initdb, pg_ctl) are not installed" >&2
    exit 3
fi

as_owner=()
if [ "$(id -u)" -eq 0 ]; then
    id postgres >/dev/null 2>&1 || { echo "start.sh: running as root and there is no user postgres to run the cluster" >&2; exit 3; }
    as_owner=(runuser -u postgres --)
    chown postgres: "$DIR"
    if ! runuser -u postgres -- test -x "$DIR"; then
        echo "start.sh: the user postgres cannot reach $DIR: make the folders above it searchable (chmod o+x)" >&2
        exit 1
    fi
fi
chmod 0700 "$DIR"
mkdir -p "$DIR/socket"
[ "$(id -u)" -eq 0 ] && chown postgres: "$DIR/socket"

if [ ! -f "$DIR/data/PG_VERSION" ]; then
    "${as_owner[@]}" "$bindir/initdb" -D "$DIR/data" -U zelkora -A trust -E UTF8 --locale=C.UTF-8 --no-sync \
        >"$DIR/initdb.log" 2>&1 || { cat "$DIR/initdb.log" >&2; exit 1; }
fi
# Socket only, in a folder only the cluster's user (and root) may enter: that is what makes
# initdb's trust authentication safe here; nothing else can reach the socket.
"${as_owner[@]}" "$bindir/pg_ctl" -D "$DIR/data" -l "$DIR/server.log" -w -t 30 \
    -o "-k $DIR/socket -c listen_addresses='' -c unix_socket_permissions=0700 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=${ZELK_PG_MAX_CONNECTIONS:-200}" \
    start >/dev/null || { cat "$DIR/server.log" >&2; exit 1; }
if ! "${as_owner[@]}" "$bindir/psql" -h "$DIR/socket" -U zelkora -d postgres -tAc "SELECT 1 FROM pg_database WHERE datname = 'zelkora'" | grep -q 1; then
    "${as_owner[@]}" "$bindir/createdb" -h "$DIR/socket" -U zelkora zelkora
fi
echo "host=$DIR/socket user=zelkora dbname=zelkora"
