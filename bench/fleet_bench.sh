#!/usr/bin/env bash
# Runs bench/fleet_bench.py in a private network namespace (root).
#   bash bench/fleet_bench.sh 50 200 500
#   QV_BIN_DIR=/path/to/other/build bash bench/fleet_bench.sh 200
set -euo pipefail
cd "$(dirname "$0")/.."
exec unshare -n -- sh -c 'ip link set lo up && exec python3 bench/fleet_bench.py "$@"' fleet_bench "${@:-50}"
