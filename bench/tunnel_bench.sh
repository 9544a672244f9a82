#!/bin/sh
# Figures for the WireGuard tunnel (not assertions). Needs root: everything
# runs inside network namespaces that the benchmark makes and removes.
#   bench/tunnel_bench.sh [build-dir] [MiB per transfer] [rounds]
#                         [one-way delay ms] [MiB per delayed transfer] [delayed rounds]
#                         [both|near|far: without delay, across the delay line, or both]
# Prints, both ways and with CPU seconds per GB of each side: bulk TCP
# between two of our own transports (two processes), between ours and
# wireguard-go with the kernel's TCP behind it, and between two wireguard-go
# instances; the same across a delay line (default 25 ms each way); the time
# from Up to the first byte to a fresh peer; this machine's single-core
# ChaCha20-Poly1305 speed; and the goals next to the figures.
# QV_BENCH_NO_BUILD=1 runs the binary as it is.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
mib=${2:-128}
rounds=${3:-5}
delay_ms=${4:-25}
delayed_mib=${5:-64}
delayed_rounds=${6:-3}
parts=${7:-both}

if [ "${QV_BENCH_NO_BUILD:-}" != 1 ]; then
  # One build at a time on a shared machine.
  flock "${QV_BUILD_LOCK:-/tmp/qv-build.lock}" cmake --build "$build" --target tunnel_bench -j2 >/dev/null
fi
echo "== machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), commit $(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown)"
start=$(date +%s)
"$build/tunnel_bench" "$mib" "$rounds" "$delay_ms" "$delayed_mib" "$delayed_rounds" "$parts"

echo "== openssl speed -evp chacha20-poly1305 (one core)"
openssl speed -seconds 3 -evp chacha20-poly1305 2>/dev/null | awk '
  /^type/ { n = 0; for (i = 2; i <= NF; i++) if ($i ~ /^[0-9]+$/) size[++n] = $i }
  /^[Cc][Hh][Aa][Cc][Hh][Aa]20-[Pp]oly1305/ {
    line = ""
    for (i = 2; i <= NF; i++) { v = $i; sub(/k$/, "", v); line = line sprintf("  %s B: %.0f MB/s", size[i - 1], v / 1000) }
    print line
  }'
echo "== done in $(($(date +%s) - start)) s, load average $(cut -d' ' -f1-3 /proc/loadavg)"
