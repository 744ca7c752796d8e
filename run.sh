#!/usr/bin/env bash
# Builds and starts the program.  ./run.sh --demo starts it against a simulated device.
set -euo pipefail
cd "$(dirname "$0")"
scripts/bootstrap.sh
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
cmake -S . -B build "${gen[@]}" >/dev/null
cmake --build build -j"$(nproc)" --target imu-config imu-demo imu-sim
if [ "${1:-}" = "--demo" ]; then
  shift
  exec build/tools/imu-demo/imu-demo "$@"
fi
exec build/app/imu-config "$@"
