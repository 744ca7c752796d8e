#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, only those missing.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-serialport-dev
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  libboost-system-dev libboost-thread-dev libeigen3-dev
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  xvfb xauth fonts-dejavu-core
  libbenchmark-dev
  qt6-translations-l10n
  desktop-file-utils appstream dpkg-dev file fakeroot lintian
  libqt6svg6 qt6-svg-dev
  python3-numpy   # the noise benchmark's baseline (bench/noise)
  cyclonedds-dev cyclonedds-tools
  iproute2 nodejs
)
# The MCAP tests' readers come from npm; a Node.js that brings its own npm needs no other.
command -v npm >/dev/null 2>&1 || PACKAGES+=(npm)
if [ "${1:-}" = "--fuzz" ] || [ "${1:-}" = "--sanitize" ]; then
  # clang for the fuzz target; GCC's own sanitizer runtimes for the TSan and ASan builds
  PACKAGES+=(clang-14 libclang-rt-14-dev libtsan2 libasan8 libubsan1)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
