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
echo "run.sh: $exe was not built (is XDSP_BUILD_APP off in $XDSP_ROOT/build?)" >&2
exit 1
