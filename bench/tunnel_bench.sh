#!/bin/sh
# Figures for the WireGuard tunnel (not assertions). Needs root: everything
# runs inside network namespaces that the benchmark makes and removes.
#   bench/tunnel_bench.sh [build-dir] [MiB per transfer] [rounds]
# Prints: bulk TCP through our userspace transport to a sink behind
# wireguard-go; the same between two wireguard-go instances (kernel TCP);
# the time from Up to the first byte to a fresh peer; and this machine's
# single-core ChaCha20-Poly1305 speed.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
mib=${2:-256}
rounds=${3:-10}

cmake --build "$build" --target tunnel_bench >/dev/null
echo "== machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== tunnel ($mib MiB per transfer, $rounds rounds, median)"
"$build/tunnel_bench" "$mib" "$rounds"

echo "== openssl speed -evp chacha20-poly1305 (one core)"
openssl speed -seconds 3 -evp chacha20-poly1305 2>/dev/null | awk '
  /^type/ { n = 0; for (i = 2; i <= NF; i++) if ($i ~ /^[0-9]+$/) size[++n] = $i }
  /^[Cc][Hh][Aa][Cc][Hh][Aa]20-[Pp]oly1305/ {
    line = ""
    for (i = 2; i <= NF; i++) { v = $i; sub(/k$/, "", v); line = line sprintf("  %s B: %.0f MB/s", size[i - 1], v / 1000) }
    print line
  }'
