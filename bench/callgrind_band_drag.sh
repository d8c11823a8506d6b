#!/usr/bin/env bash
# Instructions per move of one paced band drag on the main window's plot
# (simulated KRVA524, tuned output, the window at its default size), counted
# by callgrind on the GUI thread alone: collection is on only inside each move
# (the mouse move and the redraw and paint it posts), one count per move.
# Prints, for each device pixel ratio (QT_SCALE_FACTOR), every move's count
# and the median of the moves after the first, which also pays for what the
# first redraw builds once, against the budget: 9M instructions a move at
# ratio 1, growing with the device pixels (ratio squared); a fractional ratio
# may also cost no more than ratio 2 when both are counted.
#
#   bench/callgrind_band_drag.sh [BUILD_DIR] [MOVES] [RATIO ...]
#       (default: build 40 1 1.5 2)
#
# Installs valgrind when it is missing (with sudo when not run as root) and
# builds the window bench first. An instruction count does not depend on the
# machine's speed or load, so figures of two builds compare on any machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
moves=${2:-40}
shift $(( $# < 2 ? $# : 2 ))
ratios=("$@")
[ ${#ratios[@]} -gt 0 ] || ratios=(1 1.5 2)
budget_per_pixel=9000000

if [ "$moves" -lt 2 ]; then
  echo "callgrind_band_drag: the median needs 2 moves or more" >&2
  exit 1
fi
for r in "${ratios[@]}"; do
  if ! awk -v r="$r" 'BEGIN { exit !(r + 0 >= 1 && r ~ /^[0-9]+(\.[0-9]+)?$/) }'; then
    echo "callgrind_band_drag: a ratio is a number of 1 or more, not '$r'" >&2
    exit 1
  fi
done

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
  bench="$build/bench/bench_window_interaction"
elif [ -x "$build/bench_window_interaction" ]; then
  bench="$build/bench_window_interaction"
else
  bench="$build/bench/bench_window_interaction"
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The median of one ratio's moves 2..N, on standard output.
count_moves() {
  local ratio=$1 dir="$out/$1"
  mkdir -p "$dir"
  # One file per dump and thread; the GUI thread is thread 1.
  if ! QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR="$ratio" valgrind --tool=callgrind --collect-atstart=no \
         --toggle-collect=talvorine_bench_move --dump-after=talvorine_bench_move \
         --separate-threads=yes --callgrind-out-file="$dir/moves" \
         "$bench" --instructions-band-drag "$moves" >"$dir/log" 2>&1; then
    cat "$dir/log" >&2
    echo "callgrind_band_drag: the band drag did not run at ratio $ratio" >&2
    return 1
  fi
  local counts=() i f n
  for ((i = 1; i <= moves; i++)); do
    f="$dir/moves.$i-01"
    if [ ! -f "$f" ]; then
      echo "callgrind_band_drag: no count for move $i at ratio $ratio" >&2
      return 1
    fi
    n=$(sed -n 's/^\(summary\|totals\): *\([0-9]*\).*/\2/p' "$f" | head -n1)
    counts+=("${n:-0}")
  done
  {
    echo "ratio $ratio: $(grep -m1 '^plot ' "$dir/log" || true)"
    echo "  instructions per move, GUI thread: ${counts[*]}"
  } >&2
  printf '%s\n' "${counts[@]:1}" | sort -n | awk '{ v[NR] = $1 } END { print v[int(NR / 2) + 1] }'
}

declare -A median
for r in "${ratios[@]}"; do
  median[$r]=$(count_moves "$r")
done

echo
echo "median instructions per move (moves 2..$moves), budget ${budget_per_pixel%000000}M x ratio^2:"
at2=${median[2]:-}
for r in "${ratios[@]}"; do
  awk -v r="$r" -v m="${median[$r]}" -v b="$budget_per_pixel" -v at2="$at2" 'BEGIN {
    budget = b * r * r
    verdict = m <= budget ? "MET" : "MISSED"
    line = sprintf("  ratio %-5s %7.2fM   budget %6.2fM  %s", r, m / 1e6, budget / 1e6, verdict)
    if (at2 != "" && r > 1 && r < 2)
      line = line sprintf("   ratio 2: %.2fM  %s", at2 / 1e6, m <= at2 ? "not above" : "ABOVE")
    print line
  }'
done
