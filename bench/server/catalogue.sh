#!/usr/bin/env bash
# bench/server/catalogue.sh BUILD_DIR [PROJECTS] [CREATIVES_PER_PROJECT]: the catalogue's
# figures against a throwaway PostgreSQL (started and stopped here, nothing left running).
set -euo pipefail
BUILD_DIR=${1:?usage: catalogue.sh BUILD_DIR [PROJECTS] [CREATIVES_PER_PROJECT]}
shift
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
FIGURES=$BUILD_DIR/bench/server/catalogue_figures
[ -x "$FIGURES" ] || { echo "catalogue.sh: build $FIGURES first"; exit 1; }
TMP=$(mktemp -d /tmp/zelk-catalogue-bench-XXXXXX)
chmod 711 "$TMP"
trap '"$ROOT/server/pg/stop.sh" "$TMP/pg" --remove; rm -rf "$TMP"' EXIT
CONNINFO=$("$ROOT/server/pg/start.sh" "$TMP/pg" | tail -1)
"$FIGURES" "$CONNINFO" "$@"
