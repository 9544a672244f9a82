#!/usr/bin/env bash
# Builds the console and starts it: in its window when a display is there,
# headless otherwise (then it prints the address to open in a browser).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build quorvantis-desktop
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && build/quorvantis-desktop --has-window 2>/dev/null; then
  echo "Opening the Quorvantis Console window."
  exec build/quorvantis-desktop
fi
echo "No display: serving the console headless. Open the address below in a browser."
exec build/quorvantis-desktop serve "$@"
