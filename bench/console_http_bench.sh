#!/usr/bin/env bash
# Figures for the console's HTTP surface (not a test; nothing is asserted):
#  - requests/s and p99 of GET /console/api/state, 64 connections, 10 s
#  - the same for a guarded GET with a live session
#  - p99 of guarded GETs while 5 logins (bcrypt) run at once, the most the
#    login throttle compares at once (more would be answered 429 at once)
# Traffic stays on 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=build/quorvantis-desktop
[ -x "$BIN" ] || { echo "build first: bash scripts/test.sh or ninja -C build"; exit 1; }
command -v wrk >/dev/null || { echo "wrk is missing (scripts/setup.sh installs it)"; exit 1; }

state=$(mktemp -d)
out=$(mktemp)
"$BIN" serve --listen 127.0.0.1:0 --state "$state/st" >"$out" 2>/dev/null &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$state" "$out"' EXIT
for _ in $(seq 50); do [ -s "$out" ] && break; sleep 0.1; done
url=$(head -1 "$out"); url=${url%/}
pw='bench password 1'
cookie=$(curl -s -D - -o /dev/null -X POST -H 'X-QV: 1' -d "{\"password\":\"$pw\"}" "$url/console/api/setup" |
  sed -n 's/^Set-Cookie: \(qv_console=[0-9a-f]*\).*/\1/p')
guarded="$url/manual"

figures() {  # label, wrk output
  local rps p99
  rps=$(sed -n 's/^Requests\/sec: *//p' <<<"$2")
  p99=$(awk '$1=="99%"{print $2}' <<<"$2")
  printf '%-44s %10s req/s   p99 %s\n' "$1" "$rps" "$p99"
}

echo "console HTTP benchmark ($(nproc) cores, wrk 64 connections, 10 s)"
figures "GET /console/api/state" "$(wrk -t2 -c64 -d10s --latency "$url/console/api/state")"
figures "guarded GET /manual (live session)" "$(wrk -t2 -c64 -d10s --latency -H "Cookie: $cookie" "$guarded")"

# Logins keep 5 bcrypt comparisons running while wrk measures the guarded GET.
stop=$(mktemp)
loops=()
for i in $(seq 5); do
  ( while [ -e "$stop" ]; do
      curl -s -o /dev/null -X POST -H 'X-QV: 1' -H "Cookie: $cookie" -d "{\"password\":\"$pw\"}" "$url/console/api/login"
    done ) &
  loops+=($!)
done
sleep 1
figures "guarded GET during 5 concurrent logins" "$(wrk -t2 -c16 -d10s --latency -H "Cookie: $cookie" "$guarded")"
# One user's view: a single connection asking one request after another.
figures "  the same, one connection" "$(wrk -t1 -c1 -d10s --latency -H "Cookie: $cookie" "$guarded")"
rm -f "$stop"
wait "${loops[@]}" 2>/dev/null || true
echo "goal: guarded p99 below 5 ms during the login storm"
