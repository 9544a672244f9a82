#!/usr/bin/env bash
# Installs every Debian and npm package the project needs. Idempotent: when
# everything is present it runs no package manager at all.
set -euo pipefail
cd "$(dirname "$0")/.."

DEB_PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev
  libssl-dev libsodium-dev libcrypt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  openssl curl wrk iproute2 procps util-linux strace
  wireguard-go wireguard-tools
  libwebkitgtk-6.0-4 libgtk-4-1 libvulkan1 xvfb xauth xdotool imagemagick
  python3 chromium tesseract-ocr tesseract-ocr-eng
  dpkg-dev librsvg2-bin desktop-file-utils lintian devscripts
  dunst libnotify4 libnotify-bin dbus-x11 dbus-bin

)

bash scripts/install-debs.sh "${DEB_PACKAGES[@]}"

# lwIP is compiled from Debian's source with options of our own.
bash scripts/fetch-lwip.sh

# Node.js and npm come with the machine; install Debian's only when absent.
if ! command -v npm >/dev/null 2>&1; then
  bash scripts/install-debs.sh nodejs npm
fi

# npm packages pinned in package.json / package-lock.json.
if [ -f package.json ]; then
  if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund --loglevel=error
  fi
fi
