#!/usr/bin/env bash
# Runs bench/reach_bench.py in a private network namespace (root).
# Extra arguments go to reach_bench: --rounds N --cold N --stream-mib N.
set -euo pipefail
cd "$(dirname "$0")/.."
exec unshare -n -- sh -c 'ip link set lo up && exec python3 bench/reach_bench.py "$@"' sh "$@"
