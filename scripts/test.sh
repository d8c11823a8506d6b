#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
XDSP_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$XDSP_ROOT/scripts/deps.sh"
xdsp_install_deps
xdsp_build "$XDSP_ROOT/build" "$@"
export QT_QPA_PLATFORM=offscreen
cd "$XDSP_ROOT/build"
# The window tests spend most of their time waiting for the simulated
# processor's timed answers, so twice as many run as there are cores (those
# held to a time run alone).
ctest --output-on-failure -j "$(( $(nproc) * 2 ))"
