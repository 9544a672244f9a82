#!/usr/bin/env bash
# Runs bench/fleet_bench.py in a private network namespace (root).
set -euo pipefail
cd "$(dirname "$0")/.."
exec unshare -n -- sh -c "ip link set lo up && exec python3 bench/fleet_bench.py ${1:-50}"
