#!/usr/bin/env bash
# Renders every picture in docs/images from the built programs, under Xvfb:
#   scripts/screenshots.sh [BUILD_DIR]
# The main window, each dialog, both views and the plot, in English and Turkish,
# and the window and dialogs again at a 12 pt system font.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
out=docs/images
mkdir -p "$out"
x() { xvfb-run -a -s "-screen 0 1600x1200x24" "$@"; }

for lang in en tr; do
  suffix=""; [ "$lang" = tr ] && suffix="_tr"
  x "$build/tools/imu-demo/imu-demo" --language "$lang" --screenshot "$out/main_window$suffix.png"
  x "$build/tools/imu-demo/imu-demo" --language "$lang" --font-size 12 --screenshot "$out/main_window_12pt$suffix.png"
  # The plot of a device at 10 Hz and at 1000 Hz: the same 10 s window either way.
  for rate in 10 1000; do
    x "$build/tools/imu-demo/imu-demo" --language "$lang" --baud 921600 --rate "$rate" --screenshot-delay 12000 \
      --screenshot-widget graphicsView_rpy --screenshot "$out/plot_${rate}hz$suffix.png"
  done
  x "$build/tests/dialogs/dialog_screenshots" --language "$lang" "$out"
  x "$build/tests/dialogs/dialog_screenshots" --language "$lang" --font-size 12 "$out"
  x "$build/tests/calibration/calibration_screenshot" --language "$lang" "$out"
  x "$build/tests/calibration/calibration_screenshot" --language "$lang" --font-size 12 "$out"
  x "$build/tests/calibration/calibration_screenshot" --language "$lang" --recording "$out"
done
# Help and About, both languages in one go.
x "$build/tests/translations/help_about_screenshots" "$out"
x "$build/tests/translations/help_about_screenshots" "$out" 12
# The views and the plot draw no text of a language.
IMU_SAVE_IMAGES="$out" x "$build/tests/views/test_views" >/dev/null
IMU_SAVE_IMAGES="$out" x "$build/tests/plotter/test_plotter" >/dev/null
echo "pictures written to $out"
