#!/usr/bin/env bash
# server/stack/start.sh BUILD_DIR DIR: the whole production back end on this machine's loopback,
# every piece's files, logs and pids in DIR (stop it with server/stack/stop.sh DIR):
#   PostgreSQL (server/pg/start.sh), the migrations, the import of the catalogue folder,
#   ZELK_INSTANCES (2) zelkora-server instances, nginx for the creatives and the browser build,
#   HAProxy in front of them all. The last line on stdout is the address to give the game.
# Settings (environment): ZELK_INSTANCES, ZELK_CATALOG (the development catalogue),
#   ZELK_CREATIVES (the creative store: a folder, or an http(s) address nginx fetches and keeps),
#   ZELK_SITE (the browser build's folder; none: no page), ZELK_PORT (HAProxy's port; 0 picks),
#   ZELK_THREADS (per instance), ZELK_NGINX_WORKERS, ZELK_HAPROXY_THREADS, ZELK_ACCESS_LOG (1: on).
# Exits 3 when PostgreSQL, HAProxy or nginx is not installed.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD_DIR=$(cd "${1:?usage: start.sh BUILD_DIR DIR}" && pwd)
DIR=${2:?usage: start.sh BUILD_DIR DIR}
mkdir -p "$DIR"
DIR=$(cd "$DIR" && pwd)
SERVER=$BUILD_DIR/server/zelkora-server
BACKEND=$BUILD_DIR/tools/backend/zelkora-backend
INSTANCES=${ZELK_INSTANCES:-2}
CATALOG=$(cd "${ZELK_CATALOG:-$ROOT/tools/backend/catalog}" && pwd)
CREATIVES=${ZELK_CREATIVES:-$CATALOG/ads}
SITE=${ZELK_SITE:-}
THREADS=${ZELK_THREADS:-2}

for tool in haproxy nginx; do
    command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || { echo "start.sh: $tool is not installed" >&2; exit 3; }
done
PATH=$PATH:/usr/sbin
[ -x "$SERVER" ] || { echo "start.sh: $SERVER is not built" >&2; exit 1; }

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
# Waits until a TCP port answers (or gives up after 10 s).
wait_port() {
    for _ in $(seq 200); do
        python3 -c "import socket,sys; s=socket.socket(); s.settimeout(0.2); sys.exit(s.connect_ex(('127.0.0.1', $1)))" && return 0
        sleep 0.05
    done
    echo "start.sh: nothing answers on port $1" >&2
    return 1
}

# The database: a cluster of our own in DIR, the schema, the catalogue folder imported.
chmod o+x "$DIR"  # the cluster's user reaches its folder through this one
set +e
conninfo=$("$ROOT/server/pg/start.sh" "$DIR/pg")
rc=$?
set -e
[ $rc -eq 0 ] || exit $rc
echo "$conninfo" >"$DIR/conninfo"
"$SERVER" migrate --database "$conninfo" >"$DIR/migrate.log" 2>&1 || { cat "$DIR/migrate.log" >&2; exit 1; }
"$SERVER" import "$CATALOG" --database "$conninfo" >"$DIR/import.log" 2>&1 || { cat "$DIR/import.log" >&2; exit 1; }
# The console stores uploads in the creative store: a copy here, not the repository's folder.
ADS=$CATALOG/ads
if [[ $CREATIVES != http://* && $CREATIVES != https://* ]]; then
    cp -r "$CREATIVES" "$DIR/ads"
    CREATIVES=$DIR/ads ADS=$DIR/ads
fi
# The console's first owner, with a one-time password (./run server prints it).
"$SERVER" first-owner --database "$conninfo" >"$DIR/console-owner" 2>&1 || { cat "$DIR/console-owner" >&2; exit 1; }

# The instances: PROXY headers are taken from the balancer's address only.
# A port picked free can be taken by another program before the instance binds it: such an
# instance ends at once, and is started again on other ports.
instance_up() {  # PID PORT: the instance itself answers on PORT
    for _ in $(seq 200); do
        kill -0 "$1" 2>/dev/null || return 1
        if python3 -c "import socket,sys; s=socket.socket(); s.settimeout(0.2); sys.exit(s.connect_ex(('127.0.0.1', $2)))"; then
            sleep 0.2
            kill -0 "$1" 2>/dev/null
            return
        fi
        sleep 0.05
    done
    return 1
}
: >"$DIR/instances"
for i in $(seq "$INSTANCES"); do
    log=()
    if [ "${ZELK_ACCESS_LOG:-1}" = 1 ]; then
        log=(--access-log "$DIR/instance-$i.access.log")
        # Every instance counts every log into the console's figures (each line once, whoever
        # reads it), so the figures go on while any instance runs.
        for j in $(seq "$INSTANCES"); do log+=(--figures-log "$DIR/instance-$j.access.log"); done
        log+=(--figures-log "$DIR/nginx-access.log")
    fi
    started=0
    for _ in 1 2 3 4 5; do
        port=$(free_port)
        metrics=$(free_port)
        command=("$SERVER" --database "$conninfo" --ads "$ADS" --port "$port" --metrics-port "$metrics"
            --threads "$THREADS" --proxy-from 127.0.0.1 --check-ms 1000 "${log[@]}")
        printf '%q ' "${command[@]}" >"$DIR/instance-$i.cmd"  # to start it again (the fault figures)
        "${command[@]}" >>"$DIR/instance-$i.out" 2>>"$DIR/instance-$i.err" &
        pid=$!
        if instance_up "$pid" "$port"; then
            started=1
            break
        fi
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    [ "$started" = 1 ] || { echo "start.sh: instance $i did not start" >&2; cat "$DIR/instance-$i.err" >&2; exit 1; }
    echo "$pid" >"$DIR/instance-$i.pid"
    echo "$i $port $metrics" >>"$DIR/instances"
done

# The static edge: creatives (content-addressed names are kept for good) and the page.
nginx_port=$(free_port)
mkdir -p "$DIR/nginx/tmp"
if [[ $CREATIVES == http://* || $CREATIVES == https://* ]]; then
    # A remote store (S3-compatible or a CDN origin): fetched once, kept in a cache here.
    creatives_source="proxy_pass ${CREATIVES%/}/; proxy_cache creatives; proxy_cache_valid 200 206 1d; proxy_cache_lock on;"
else
    creatives_source="alias $(cd "$CREATIVES" && pwd)/;"
fi
site_block="location / { return 404; }"
if [ -n "$SITE" ]; then
    SITE=$(cd "$SITE" && pwd)
    page_rules=""
    for page in "$SITE"/*.html; do
        [ -f "$page" ] || continue
        policy=$("$BACKEND" --page-policy "$page")
        page_rules+="location = /$(basename "$page") { add_header Content-Security-Policy \"$policy\" always; add_header X-Content-Type-Options nosniff always; add_header Cache-Control \"no-cache\" always; }
        "
    done
    index_policy=$("$BACKEND" --page-policy "$SITE/index.html" 2>/dev/null || echo "default-src 'none'")
    site_block="root $SITE;
        $page_rules
        location = / { add_header Content-Security-Policy \"$index_policy\" always; add_header Cache-Control \"no-cache\" always; try_files /index.html =404; }
        location = /sw.js { add_header Content-Security-Policy \"default-src 'none'; connect-src 'self'\" always; add_header Cache-Control \"no-cache\" always; }
        location / { add_header X-Content-Type-Options nosniff always; add_header Content-Security-Policy \"default-src 'none'; frame-ancestors 'none'; sandbox\" always; }"
fi
cat >"$DIR/nginx.conf" <<CONF
worker_processes ${ZELK_NGINX_WORKERS:-2};
pid $DIR/nginx.pid;
error_log $DIR/nginx-error.log warn;
events { worker_connections 8192; }
http {
    include /etc/nginx/mime.types;
    types { application/manifest+json webmanifest; }
    default_type application/octet-stream;
    access_log $( [ "${ZELK_ACCESS_LOG:-1}" = 1 ] && echo "$DIR/nginx-access.log combined buffer=64k flush=1s" || echo off );
    client_body_temp_path $DIR/nginx/tmp/body; proxy_temp_path $DIR/nginx/tmp/proxy;
    fastcgi_temp_path $DIR/nginx/tmp/fcgi; uwsgi_temp_path $DIR/nginx/tmp/uwsgi; scgi_temp_path $DIR/nginx/tmp/scgi;
    proxy_cache_path $DIR/nginx/cache keys_zone=creatives:10m max_size=1g inactive=7d;
    sendfile on; tcp_nopush on; tcp_nodelay on; server_tokens off;
    # What one client may hold: no bodies, small heads, requests that arrive in time, a few ranges.
    client_max_body_size 1k; client_header_buffer_size 4k; large_client_header_buffers 4 16k;
    client_header_timeout 5s; client_body_timeout 5s; send_timeout 30s; keepalive_timeout 30s; keepalive_requests 10000;
    max_ranges 16;
    # Text compresses; images and videos already are.
    gzip on; gzip_min_length 1024; gzip_comp_level 5; gzip_vary on; gzip_proxied any;
    gzip_types text/plain text/css text/javascript application/javascript application/json application/wasm application/manifest+json image/svg+xml;
    map \$uri \$creative_cache {
        "~/[0-9a-f]{64}\\.[A-Za-z0-9]+\$" "public, max-age=31536000, immutable";
        default "public, max-age=300";
    }
    server {
        listen 127.0.0.1:$nginx_port reuseport backlog=4096;
        location /marloads/ads/ {
            limit_except GET { deny all; }
            $creatives_source
            disable_symlinks on; autoindex off; etag on;
            add_header Cache-Control \$creative_cache always;
            add_header X-Content-Type-Options nosniff always;
            add_header Content-Security-Policy "default-src 'none'; sandbox" always;
        }
        $site_block
    }
}
CONF
nginx -c "$DIR/nginx.conf" -p "$DIR/nginx" -e "$DIR/nginx-error.log" -q || { cat "$DIR/nginx-error.log" >&2; exit 1; }
wait_port "$nginx_port"

# The balancer: the kit's requests to the instances (health-checked, retried elsewhere when an
# instance goes away), everything else to nginx.
port=${ZELK_PORT:-0}
[ "$port" = 0 ] && port=$(free_port)
{
cat <<CONF
global
    maxconn $(( $(ulimit -n) / 2 - 200 ))
    nbthread ${ZELK_HAPROXY_THREADS:-4}
    pidfile $DIR/haproxy.pid
    stats socket $DIR/haproxy.sock mode 600 level admin
    daemon
defaults
    mode http
    timeout connect 2s
    timeout client 30s
    timeout server 10s
    timeout http-request 5s
    timeout http-keep-alive 10s
    timeout queue 5s
    option http-keep-alive
    retries 3
    option redispatch 1
frontend edge
    bind 127.0.0.1:$port backlog 4096
    http-request deny deny_status 400 if { path_sub -i %00 }
    acl kit path /zelk/fetchproject.php /zelk/fetchadplacements.php /cw/fetchServerAdIds.php /marloads/scripts/fetchcpproject.php /marloads/scripts/fetchcpadurl.php /getconfig/pubvendors
    acl console path_beg /console
    use_backend instances if kit or console
    default_backend static
backend instances
    balance roundrobin
    # The whole request is read first, so it can be sent again to another instance.
    option http-buffer-request
    retry-on conn-failure empty-response response-timeout 503
    option httpchk GET /healthz
    http-check expect status 200
    default-server check inter 250ms fall 2 rise 2 send-proxy-v2 check-send-proxy maxconn 2000
CONF
while read -r i iport metrics; do echo "    server instance-$i 127.0.0.1:$iport"; done <"$DIR/instances"
cat <<CONF
backend static
    server nginx 127.0.0.1:$nginx_port
CONF
} >"$DIR/haproxy.cfg"
haproxy -c -q -f "$DIR/haproxy.cfg" || exit 1
haproxy -f "$DIR/haproxy.cfg" || exit 1
wait_port "$port"
# Ready when every instance passes its health check.
for _ in $(seq 100); do
    up=$(echo "show stat" | python3 -c "
import socket,sys
s=socket.socket(socket.AF_UNIX); s.connect('$DIR/haproxy.sock'); s.sendall(b'show stat\n')
data=b''
while True:
    d=s.recv(65536)
    if not d: break
    data+=d
print(sum(1 for l in data.decode().splitlines() if l.startswith('instances,instance-') and ',UP,' in l))")
    [ "$up" = "$INSTANCES" ] && break
    sleep 0.1
done
echo "$port" >"$DIR/port"
echo "$nginx_port" >"$DIR/nginx-port"
echo "http://127.0.0.1:$port"
