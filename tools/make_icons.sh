#!/usr/bin/env bash
# Redraws the program's icons into resources/icon/ (the images are committed).
# Needs the Debian packages g++, pkg-config and qtbase5-dev (see scripts/deps.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
qt_cflags=$(pkg-config --cflags Qt5Gui)
g++ -std=c++17 -O1 -fPIC -Wall -Wextra $qt_cflags \
    "$root/tools/icons/make_icons.cpp" -o "$work/make_icons" $(pkg-config --libs Qt5Gui)
QT_QPA_PLATFORM=offscreen "$work/make_icons" "$root/resources/icon"
echo "icons written to resources/icon/"
