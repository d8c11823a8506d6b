#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
# --sim starts the development build that talks to the simulated processor.
set -euo pipefail
XDSP_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$XDSP_ROOT/scripts/deps.sh"
program=talvorine
if [ "${1:-}" = "--sim" ]; then program=talvorine-sim; shift; fi
xdsp_install_deps
xdsp_build "$XDSP_ROOT/build"
exe="$XDSP_ROOT/build/app/$program"
if [ -x "$exe" ]; then
  exec "$exe" "$@"
fi
echo "Built the device library (build/product/car_audio/libcar_audio.a) and the simulated processor (build/sim/libdsp_sim.a); the program $program is not part of this build yet."
