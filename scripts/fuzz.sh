#!/usr/bin/env bash
# Coverage-guided fuzzing of every target in tests/fuzz with libFuzzer.
#
#   bash scripts/fuzz.sh [TARGET...]          (default: every target)
#
# QV_FUZZ_SECONDS      time per target (default 180)
# QV_FUZZ_NET_SECONDS  time for the targets that read network input (default 480)
# QV_FUZZ_NICE         niceness of the fuzzers (default 15)
# QV_FUZZ_MERGE_ONLY=1 no new run: merge the last run's inputs into the corpus
#
# Builds build-fuzz/ with clang 16 and libc++ (libstdc++ 12 hides
# std::expected from clang), installing those packages when missing; CI does
# not need them, so scripts/setup.sh leaves them out. Each target runs alone,
# one process, from a scratch copy of its corpus; afterwards the corpus in
# tests/fuzz/corpus/TARGET is rebuilt as the hand-named seeds plus the smallest
# set of found inputs that keeps all coverage (libFuzzer's -merge=1), inputs
# capped at -max_len. A crash leaves its input in build-fuzz/artifacts/TARGET/.
# The figures of every run go to build-fuzz/fuzz-summary.txt.
set -euo pipefail

# All in one function: bash has read it whole before it runs, so editing this
# file during a long run does not disturb the run.
main() {
  cd "$(dirname "$0")/.."
  root=$(pwd)

  FUZZ_PACKAGES=(clang-16 libc++-16-dev libc++abi-16-dev libclang-rt-16-dev)
  bash scripts/install-debs.sh "${FUZZ_PACKAGES[@]}"

  build=$root/build-fuzz
  cmake -S . -B "$build" -G Ninja -DQV_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 >/dev/null

  # ASan looks for clang 16's own symbolizer, which Debian ships apart.
  sym=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)
  [ -n "$sym" ] && export ASAN_SYMBOLIZER_PATH=$sym
  # No leak check at exit either (libFuzzer's -detect_leaks=0 covers only the
  # runs): lwIP keeps IPv6 fragments waiting for reassembly chained through a
  # packed header whose pointer is not aligned, which the check cannot follow
  # and reports as leaked although its timer frees them.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

  seconds=${QV_FUZZ_SECONDS:-180}
  net_seconds=${QV_FUZZ_NET_SECONDS:-480}
  niceness=${QV_FUZZ_NICE:-15}
  net_targets=" fuzz_wg_packet fuzz_netstack_input fuzz_msg_record fuzz_relay_answer fuzz_probe_response fuzz_http_paths fuzz_http_wire "

  targets=("$@")
  if [ ${#targets[@]} -eq 0 ]; then
    for f in tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
  fi
  # One C++ build at a time on a shared machine.
  flock /tmp/qv-build.lock ninja -C "$build" -j"$(nproc)" -k 0 "${targets[@]}" ||
    echo "some fuzz targets did not build; the others run" >&2

  max_len_of() {
    case "$1" in
      fuzz_manual_render) echo 8192 ;;  # a whole manual page
      *) echo 4096 ;;
    esac
  }

  # cov/ft from libFuzzer's last status line, then its final stats.
  figures_of() {
    local log=$1 cov ft runs eps
    cov=$(grep -oE ' cov: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+' || true)
    ft=$(grep -oE ' ft: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+' || true)
    runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || true)
    eps=$(grep -oE 'stat::average_exec_per_sec: *[0-9]+' "$log" | grep -oE '[0-9]+$' || true)
    echo "${runs:-?} ${cov:-?} ${ft:-?} ${eps:-?}"
  }

  summary=$build/fuzz-summary.txt
  [ -f "$summary" ] || printf '%-24s %8s %12s %8s %8s %8s %7s %s\n' \
    target seconds executions cov ft exec/s corpus result > "$summary"
  status=0
  for t in "${targets[@]}"; do
    bin=$build/fuzz/$t
    [ -x "$bin" ] || { echo "no such fuzz target: $t" >&2; status=1; continue; }
    secs=$seconds
    [[ "$net_targets" == *" $t "* ]] && secs=$net_seconds
    max_len=$(max_len_of "$t")
    corpus=$root/tests/fuzz/corpus/$t
    work=$build/work/$t
    artifacts=$build/artifacts/$t/
    log=$build/logs/$t.log
    result=ok
    if [ "${QV_FUZZ_MERGE_ONLY:-0}" = 1 ]; then
      [ -d "$work" ] && [ -f "$log" ] || { echo "no earlier run of $t" >&2; status=1; continue; }
      secs=$(grep -oE 'Done [0-9]+ runs in [0-9]+' "$log" | grep -oE '[0-9]+$' || echo "?")
      grep -q "Test unit written to" "$log" && result="CRASH (earlier run)"
    else
      rm -rf "$work"
      mkdir -p "$work" "$corpus" "$artifacts" "$(dirname "$log")"
      cp -r "$corpus"/. "$work"/
      echo "== $t: ${secs}s" >&2
      # Leaks are not hunted here: long-lived pools and caches of the libraries
      # would drown the findings; the sanitizer unit tests check leaks.
      if ! nice -n "$niceness" "$bin" -max_total_time="$secs" -max_len="$max_len" -timeout=20 \
           -detect_leaks=0 -print_final_stats=1 -artifact_prefix="$artifacts" "$work" >"$log" 2>&1; then
        result="CRASH $(grep -oE "Test unit written to .*" "$log" | sed 's/Test unit written to //' | tail -1)"
        status=1
      fi
    fi
    read -r runs cov ft eps < <(figures_of "$log")
    # The kept corpus: hand-named seeds (and regression inputs) plus the
    # minimal set of found inputs that adds coverage to them. Edges alone
    # count here, not hit counts, which keeps the set a fraction as large.
    fresh=$(mktemp -d)
    find "$corpus" -maxdepth 1 -regextype posix-extended -type f ! -regex '.*/[0-9a-f]{40}' -exec cp {} "$fresh"/ \;
    nice -n "$niceness" "$bin" -merge=1 -use_counters=0 -max_len="$max_len" -timeout=20 -detect_leaks=0 \
      -artifact_prefix="$artifacts" \
      "$fresh" "$corpus" "$work" >"$build/logs/$t.merge.log" 2>&1 || true
    find "$corpus" -maxdepth 1 -regextype posix-extended -type f -regex '.*/[0-9a-f]{40}' -delete
    find "$fresh" -maxdepth 1 -regextype posix-extended -type f -regex '.*/[0-9a-f]{40}' -exec cp {} "$corpus"/ \;
    rm -rf "$fresh"
    kept=$(find "$corpus" -maxdepth 1 -type f | wc -l)
    printf '%-24s %8s %12s %8s %8s %8s %7s %s\n' "$t" "$secs" "$runs" "$cov" "$ft" "$eps" "$kept" "$result" | tee -a "$summary"
  done
  exit $status
}

main "$@"
