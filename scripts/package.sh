#!/usr/bin/env bash
# Builds the Debian package in build/ (configuring and building first):
#   scripts/package.sh            -> build/imu-config_<version>_<arch>.deb
# Install it with:  sudo apt install ./build/imu-config_*.deb
# The programs carry dpkg-buildflags' hardening flags (debian/hardening.cmake);
# lintian must find no error or warning in the package.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
(cd build && cpack -G DEB)
deb=$(ls -1t build/*.deb | head -1)
lintian --fail-on error,warning "$deb"
echo "$deb"
