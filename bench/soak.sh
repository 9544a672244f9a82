#!/usr/bin/env bash
# Runs bench/soak.py in a private network namespace (root):
#   bash bench/soak.sh [MINUTES] [SEED]
set -euo pipefail
cd "$(dirname "$0")/.."
exec unshare -n -- sh -c "ip link set lo up && exec python3 bench/soak.py ${1:-30} ${2:-1}"
