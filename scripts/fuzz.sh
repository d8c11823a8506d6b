#!/usr/bin/env bash
# Runs one fuzz target of the device library for a number of seconds.
#
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
#
# TARGET is replies, server, scene or ota (with or without the fuzz_
# prefix). The targets are built with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in $XDSP_FUZZ_BUILD (default build-fuzzers),
# with $XDSP_JOBS parallel jobs (default 2). The run starts from the
# committed seeds in fuzz/corpus/TARGET and keeps what it learns in
# $XDSP_FUZZ_BUILD/fuzz-work/TARGET (the seeds are never written); a
# crash, hang, leak or sanitizer report leaves its input in
# $XDSP_FUZZ_BUILD/fuzz-artifacts/TARGET/ and makes the script fail.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
  exit 2
fi
name=${1#fuzz_}
seconds=$2
shift 2
case "$name" in
  replies|server|scene|ota) ;;
  *) echo "unknown fuzz target: $name (replies, server, scene, ota)" >&2; exit 2 ;;
esac
case "$seconds" in
  ''|*[!0-9]*) echo "SECONDS must be a whole number" >&2; exit 2 ;;
esac

build=${XDSP_FUZZ_BUILD:-$root/build-fuzzers}
case "$build" in /*) ;; *) build=$root/$build ;; esac
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXDSP_SANITIZE=address -DXDSP_BUILD_FUZZ=ON \
    -DXDSP_BUILD_APP=OFF -DXDSP_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "${XDSP_JOBS:-2}" --target "fuzz_$name"

seeds=$root/fuzz/corpus/$name
work=$build/fuzz-work/$name
artifacts=$build/fuzz-artifacts/$name
mkdir -p "$work" "$artifacts"
dict=()
if [ -f "$root/fuzz/$name.dict" ]; then
  dict=("-dict=$root/fuzz/$name.dict")
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
# Standard output is closed: the library logs every frame it rejects.
"$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$artifacts/" \
  "${dict[@]}" "$@" "$work" "$seeds"
