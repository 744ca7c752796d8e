#!/usr/bin/env bash
# The golden captures in tests/golden/: each *.imucap is raw bytes of the simulated
# device as the recorder captured them, each *.csv beside it what reading them back
# gives. ctest (test_golden) compares the two byte for byte.
#
#   scripts/golden.sh           write every CSV anew from its capture; review the diff
#                               (git diff tests/golden) before committing it
#   scripts/golden.sh --record  record every capture anew from the simulated device
#                               first (new bytes and times: the whole files change)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${IMU_BUILD_DIR:-build}"
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"${IMU_JOBS:-5}" --target golden_capture
tool="$build/tests/golden/golden_capture"
dir=tests/golden

# name  baud  rate  outputs  milliseconds  faults
cases=(
  "quaternion_10hz           57600   10    0x0004  1000"
  "qef_100hz                 115200  100   0x0064  1000"
  "all_outputs_200hz         921600  200   0x017F  1000"
  "all_outputs_1000hz        921600  1000  0x017F  250"
  "raw_field_50hz            230400  50    0x0100  1000"
  "dropped_corrupted_100hz   115200  100   0x0064  1000  drop=0.1 corrupt=0.1"
  "false_lengths_100hz       460800  100   0x006F  1000  length=0.15"
  "no_quaternion_100hz       115200  100   0x0064  1000  noquat"
)

if [ "${1:-}" = "--record" ]; then
  for c in "${cases[@]}"; do
    read -r name baud rate outputs ms faults <<<"$c"
    # shellcheck disable=SC2086  # faults are separate words
    "$tool" record "$dir/$name.imucap" "$baud" "$rate" "$outputs" "$ms" $faults
  done
fi
# Reads that end anywhere in a frame: the same bytes and times as two of the
# recordings, so their CSVs must be the same as those.
"$tool" rechunk "$dir/qef_100hz.imucap" "$dir/qef_100hz_short_reads.imucap"
"$tool" rechunk "$dir/false_lengths_100hz.imucap" "$dir/false_lengths_100hz_short_reads.imucap"

for capture in "$dir"/*.imucap; do
  "$tool" csv "$capture" >"${capture%.imucap}.csv"
done
git --no-pager diff --stat -- "$dir" || true
