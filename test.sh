#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#   ./test.sh              build and run all tests
#   ./test.sh --sanitize   also build and run every test under TSan and under ASan
#   ./test.sh --fuzz SECS  build the fuzz targets with clang and fuzz each for SECS seconds
set -euo pipefail
cd "$(dirname "$0")"
mode="${1:-}"
scripts/bootstrap.sh "$mode"

jobs=${IMU_JOBS:-$(nproc)}  # IMU_JOBS: fewer on a shared machine
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)

case "$mode" in
  --fuzz)
    secs="${2:-60}"
    CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz "${gen[@]}" -DIMU_FUZZ=ON \
      -DIMU_DRIVER_ONLY=ON -DIMU_BUILD_TESTS=OFF -DIMU_BUILD_BENCH=OFF >/dev/null
    cmake --build build-fuzz -j"$jobs" --target imu_fuzz imu_split_fuzz
    mkdir -p build-fuzz/corpus build-fuzz/split-corpus
    # SECS for each target: the decoder's, then whole against split feeding.
    build-fuzz/fuzz/imu_fuzz build-fuzz/corpus fuzz/corpus -max_total_time="$secs"
    exec build-fuzz/fuzz/imu_split_fuzz build-fuzz/split-corpus fuzz/corpus -max_total_time="$secs"
    ;;
esac

# Every pass runs even when an earlier one failed, so one flaky test cannot hide
# the sanitizer results; the failures are listed at the end.
failed=()
run_pass() {
  local name="$1"; shift
  local start=$SECONDS
  if "$@"; then
    echo "== $name: passed in $((SECONDS - start)) s"
  else
    echo "== $name: FAILED after $((SECONDS - start)) s"
    failed+=("$name")
  fi
}

build_start=$SECONDS
cmake -S . -B build "${gen[@]}" >/dev/null
cmake --build build -j"$jobs"
echo "== build: $((SECONDS - build_start)) s"
# Tests with GL views need a real X server; Xvfb stands in.
run_pass tests bash -c 'cd build && xvfb-run -a -s "-screen 0 1600x1200x24" ctest --output-on-failure -j"$1"' _ "$(( jobs < 8 ? jobs : 8 ))"

# Every library, program and test, once under ThreadSanitizer and once under
# AddressSanitizer (+ UBSan and the leak check); each test gets its sanitizer's
# options and suppressions from tests/CMakeLists.txt. No benchmarks there.
# On a machine of fewer than four cores (a small CI runner) the sanitizer passes
# take the threaded core alone: driver, session, recording, replay, the simulated
# device and their tests; the windows are then checked by the plain pass only.
# IMU_SANITIZE_ALL=1 takes everything whatever the machine.
sanitize_scope=()
if [ "${IMU_SANITIZE_ALL:-0}" != 1 ] && [ "$jobs" -lt 4 ]; then
  sanitize_scope=(-DIMU_DRIVER_ONLY=ON)
  [ "$mode" = "--sanitize" ] && echo "== sanitizer passes: the driver and its neighbours only ($jobs cores)"
fi
if [ "$mode" = "--sanitize" ]; then
  for san in thread address; do
    run_pass "$san sanitizer" bash -c '
      cmake -S . -B "build-$1" "${@:3}" -DIMU_BUILD_BENCH=OFF \
        -DIMU_SANITIZE="$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
      cmake --build "build-$1" -j"$2" &&
      cd "build-$1" && xvfb-run -a -s "-screen 0 1600x1200x24" ctest --output-on-failure -j"$(( $2 < 4 ? $2 : 4 ))"' \
      _ "$san" "$jobs" "${gen[@]}" "${sanitize_scope[@]}"
  done
fi

if [ ${#failed[@]} -ne 0 ]; then
  echo "Failed: ${failed[*]}"
  exit 1
fi
echo "All passes succeeded."
