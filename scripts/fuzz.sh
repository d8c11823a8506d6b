#!/usr/bin/env bash
# Runs fuzz targets of the device library and the program for a number of
# seconds.
#
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
#
# TARGET is replies, server, scene, ota, hidreports, lastpaths or headers
# (with or without the fuzz_ prefix), or all: every one, $XDSP_JOBS at a time, each for SECONDS (the
# log of each is shown when it ends, whole if it failed). The targets are
# built with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# in $XDSP_FUZZ_BUILD (default build-fuzzers), with $XDSP_JOBS parallel jobs
# (default 2). A run starts from the committed seeds in fuzz/corpus/TARGET
# and keeps what it learns in $XDSP_FUZZ_BUILD/fuzz-work/TARGET (the seeds
# are never written); a crash, hang, leak or sanitizer report leaves its
# input in $XDSP_FUZZ_BUILD/fuzz-artifacts/TARGET/ and makes the script fail.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET|all SECONDS [libFuzzer options...]" >&2
  exit 2
fi
all_targets=(replies server scene ota hidreports lastpaths headers)
name=${1#fuzz_}
seconds=$2
shift 2
case "$name" in
  all) targets=("${all_targets[@]}") ;;
  replies|server|scene|ota|hidreports|lastpaths|headers) targets=("$name") ;;
  *) echo "unknown fuzz target: $name (${all_targets[*]}, all)" >&2; exit 2 ;;
esac
case "$seconds" in
  ''|*[!0-9]*) echo "SECONDS must be a whole number" >&2; exit 2 ;;
esac
jobs=${XDSP_JOBS:-2}

build=${XDSP_FUZZ_BUILD:-$root/build-fuzzers}
case "$build" in /*) ;; *) build=$root/$build ;; esac
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXDSP_SANITIZE=address -DXDSP_BUILD_FUZZ=ON \
    -DXDSP_BUILD_APP=OFF -DXDSP_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

# One target's run from its seeds, on this script's output.
run_target() {
  local name=$1; shift
  local seeds=$root/fuzz/corpus/$name
  local work=$build/fuzz-work/$name
  local artifacts=$build/fuzz-artifacts/$name
  mkdir -p "$work" "$artifacts"
  local dict=()
  if [ -f "$root/fuzz/$name.dict" ]; then
    dict=("-dict=$root/fuzz/$name.dict")
  fi
  # Standard output is closed: the library logs every frame it rejects.
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "${dict[@]}" "$@" "$work" "$seeds"
}

if [ ${#targets[@]} -eq 1 ]; then
  run_target "${targets[0]}" "$@"
  exit
fi

# Several targets: each runs on its own core, its log kept until it ends.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
declare -A pids=()
failed=0
# Waits for one running target and shows its log.
reap_one() {
  local done_pid status=0 name
  wait -n -p done_pid || status=$?
  for name in "${!pids[@]}"; do
    [ "${pids[$name]}" = "$done_pid" ] || continue
    unset "pids[$name]"
    echo "== fuzz_$name =="
    if [ "$status" -eq 0 ]; then
      tail -n 12 "$logs/$name.log"
    else
      cat "$logs/$name.log"
      echo "fuzz_$name failed (exit $status)"
      failed=1
    fi
  done
}
for name in "${targets[@]}"; do
  while [ ${#pids[@]} -ge "$jobs" ]; do reap_one; done
  run_target "$name" "$@" >"$logs/$name.log" 2>&1 &
  pids[$name]=$!
done
while [ ${#pids[@]} -gt 0 ]; do reap_one; done
exit "$failed"
