#!/usr/bin/env bash
# Configures a copy of the sources with one include added to one file and checks
# that the configure step refuses exactly the includes that cross a layer.
#   check_layers.sh <source dir>
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

tree=$work/src
mkdir "$tree"
tar -C "$src" --exclude='./build*' --exclude='./.git' -cf - . | tar -C "$tree" -xf -

# file | include added to it | "refused" or "accepted"
cases=(
  "views/rpy_plotter.h|session/device_session.h|refused"
  "views/frame_pacer.cpp|imu_driver.h|refused"
  "views/orbit_surface.cpp|driver/decoded_frame.h|refused"
  "views/pose_gl_widget.cpp|views/euler_angles.h|accepted"
  "dialogs/about_dialog.cpp|driver/imu_protocol.h|refused"
  "dialogs/help_dialog.h|imu_driver.h|refused"
  "dialogs/help_dialog.cpp|driver/link_capacity.h|accepted"
  "calibration/residual_strip.cpp|driver/imu_driver.h|refused"
  "calibration/fit_validity.h|imu_protocol.h|refused"
  "calibration/residual_strip.cpp|session/device_task.h|accepted"
  "calibration/residual_strip.cpp|dialogs/screen_fit.h|refused"
  "calibration/sample_import.h|busy_cursor.h|refused"
  "calibration/residual_strip.cpp|widgets/device_work_panel.h|accepted"
  "widgets/device_work_panel.cpp|driver/imu_driver.h|refused"
  "widgets/device_work_panel.h|dialogs/settings_dialog.h|refused"
  "widgets/device_work_panel.cpp|calibration/residual_strip.h|refused"
  "widgets/device_work_panel.cpp|session/device_session.h|accepted"
  "noise/noise_analysis.cpp|driver/decoded_frame.h|refused"
  "noise/noise_plot.h|session/device_session.h|refused"
  "noise/noise_plot.cpp|noise/stillness.h|accepted"
  "app/mainwindow_live.cpp|driver/imu_driver.h|refused"
  "app/link_health.h|decoded_frame.h|refused"
  "app/main.cpp|driver/port_errors.h|refused"
  "app/mainwindow.cpp|session/live_items.h|accepted"
  "bench/noise/bench_noise.cpp|tests/common/sim_driver.h|refused"
  "bench/driver/bench_decode.cpp|protocol/test_pty.h|refused"
  "bench/common/thread_cpu.h|tests/record/record_support.h|refused"
  "bench/fit/bench_fit.cpp|testsupport/sample_sets.h|accepted"
)

configure() {
  cmake -S "$tree" -B "$work/build" -G Ninja -DIMU_BUILD_TESTS=OFF -DIMU_BUILD_BENCH=ON >"$work/log" 2>&1
}

configure || { cat "$work/log"; fail "the unchanged sources do not configure"; }
# The benchmarks' cases need their folder configured (Google Benchmark, scripts/bootstrap.sh).
[ -d "$work/build/bench" ] || fail "Google Benchmark not found: the benchmarks are not configured"
for c in "${cases[@]}"; do
  IFS='|' read -r file include expected <<<"$c"
  cp "$tree/$file" "$work/original"
  printf '#include "%s"\n' "$include" | cat - "$work/original" >"$tree/$file"
  if configure; then got=accepted; else got=refused; fi
  cp "$work/original" "$tree/$file"
  [ "$got" = "$expected" ] || { cat "$work/log"; fail "$file including $include: $got, expected $expected"; }
  if [ "$got" = refused ]; then
    # CMake wraps its messages: compare with the log on one line.
    tr -s ' \n' '  ' <"$work/log" | grep -qF "$file includes $include:" || { cat "$work/log"; fail "$file including $include: refused for another reason"; }
  fi
done
echo "all ${#cases[@]} cases as expected"
