#!/usr/bin/env bash
# Builds everything and runs every test: the normal build first, then the
# unit tests again under the address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build -j"$jobs"
status=0
(cd build && ctest --output-on-failure --timeout 600 -j1) || status=1

if [ "${QV_SKIP_SANITIZE:-0}" != "1" ]; then
  # The unit tests and the fuzz targets' replays again, built with address
  # and undefined-behaviour sanitizers (the process and browser tests ran
  # above).
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON >/dev/null
  ninja -C build-asan -j"$jobs" qv_unit_tests
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  (cd build-asan && ctest --output-on-failure --timeout 900 -j1 -L unit) || status=1
fi
exit $status
