#!/usr/bin/env bash
# Instructions per move of one paced band drag on the main window's plot
# (simulated KRVA524, tuned output, the window at its default size), counted
# by callgrind on the GUI thread alone: collection is on only inside each move
# (the mouse move and the redraw and paint it posts), one count per move.
# Prints every move's count and the median of the moves after the first,
# which also pays for what the first redraw builds once.
#
#   bench/callgrind_band_drag.sh [BUILD_DIR] [MOVES]     (default: build 40)
#
# Installs valgrind when it is missing (with sudo when not run as root) and
# builds the window bench first. An instruction count does not depend on the
# machine's speed or load, so figures of two builds compare on any machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
moves=${2:-40}

if ! command -v valgrind >/dev/null 2>&1; then
  echo "Installing: valgrind"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends valgrind
fi

# A folder that is no CMake build (a copy of an earlier build's bench/) is
# taken as it is.
if [ -f "$build/CMakeCache.txt" ]; then
  cmake --build "$build" --target bench_window_interaction >/dev/null
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# One file per dump and thread; the GUI thread is thread 1.
if ! QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --collect-atstart=no \
       --toggle-collect=talvorine_bench_move --dump-after=talvorine_bench_move \
       --separate-threads=yes --callgrind-out-file="$out/moves" \
       "$build/bench/bench_window_interaction" --instructions-band-drag "$moves" \
       >"$out/log" 2>&1; then
  cat "$out/log" >&2
  echo "callgrind_band_drag: the band drag did not run" >&2
  exit 1
fi
grep -m1 '^plot ' "$out/log" || true

counts=()
for ((i = 1; i <= moves; i++)); do
  f="$out/moves.$i-01"
  if [ ! -f "$f" ]; then
    echo "callgrind_band_drag: no count for move $i" >&2
    exit 1
  fi
  n=$(sed -n 's/^\(summary\|totals\): *\([0-9]*\).*/\2/p' "$f" | head -n1)
  counts+=("${n:-0}")
done

echo "instructions per move, GUI thread: ${counts[*]}"
if [ "$moves" -lt 2 ]; then
  echo "median: needs 2 moves or more" >&2
  exit 1
fi
printf '%s\n' "${counts[@]:1}" | sort -n | awk '
  { v[NR] = $1 }
  END {
    m = v[int(NR / 2) + 1]
    printf "median of moves 2..%d: %d instructions (%.2fM)\n", NR + 1, m, m / 1e6
  }'
