#!/usr/bin/env bash
# A live demo: builds the console and the stand-in agent, then starts a
# console and a fleet of stand-in agents on loopback addresses, each on
# temporary state, and pairs them through the console's own API. With a
# display it opens the window, else it prints the address and password.
# Ctrl-C stops everything and removes the temporary state.
#   bash scripts/demo.sh [--headless]
# QV_DEMO_NO_BUILD=1 skips the build (the programs in build/ are used as
# they are).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${QV_DEMO_NO_BUILD:-0}" != "1" ]; then
  bash scripts/setup.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  ninja -C build quorvantis-desktop qv-agent-sim
fi
exec python3 scripts/demo_fleet.py "$@"
