#!/usr/bin/env bash
# The Debian packages the project builds, tests and runs with: kept in this
# one place. Sourcing scripts call xdsp_install_deps.
XDSP_DEB_PACKAGES=(
  cmake ninja-build g++ pkg-config
  nettle-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools qttranslations5-l10n
  libqcustomplot-dev libhidapi-dev libudev-dev
  fonts-noto-cjk xvfb xauth
  opencc
  clang libclang-rt-14-dev
)

xdsp_install_deps() {
  local missing=()
  local p
  for p in "${XDSP_DEB_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Configures (once) and builds the tree in $1 with the extra CMake arguments that follow.
xdsp_build() {
  local dir=$1; shift
  cmake -S "$XDSP_ROOT" -B "$dir" -G Ninja "$@" &&
  cmake --build "$dir" -j "$(nproc)"
}
