#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds the Debian package, then
# checks what a desktop and apt need: the files, both validators, the control fields,
# and Debian policy through lintian (any error or warning fails, and so does a
# program built without the hardening flags).
#   check_install.sh <build dir> <version>
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
app_id=com.example.VeyraImuConfig
for f in bin/imu-config bin/imu-sim bin/imu-demo bin/imu-ctl bin/imu-noise \
         share/doc/imu-config/copyright share/doc/imu-config/changelog.gz \
         share/doc/imu-config/examples/imu-ros2-bridge.service \
         share/man/man1/imu-config.1.gz share/man/man1/imu-sim.1.gz share/man/man1/imu-demo.1.gz \
         share/man/man1/imu-ctl.1.gz share/man/man1/imu-noise.1.gz \
         share/imu-config/languages/translate_en.qm share/imu-config/languages/translate_tr.qm \
         share/applications/$app_id.desktop \
         share/icons/hicolor/scalable/apps/$app_id.svg \
         share/metainfo/$app_id.metainfo.xml; do
  [ -s "$prefix/$f" ] || fail "not installed: $f"
done
[ -x "$prefix/bin/imu-config" ] || fail "imu-config is not executable"
if grep -q 'add_executable(imu-magfit' -r "$(dirname "$0")/../../tools" 2>/dev/null; then
  [ -x "$prefix/bin/imu-magfit" ] || fail "imu-magfit exists but is not installed"
fi
desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" >"$work/as.log" 2>&1 \
  || { cat "$work/as.log"; fail "appstreamcli validate"; }
grep -q "release version=\"$version\"" "$prefix/share/metainfo/$app_id.metainfo.xml" \
  || fail "metainfo does not carry version $version"
# The installed program finds its catalogs and says its version without a display.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/imu-config" --version 2>/dev/null) \
  || fail "imu-config --version without a display failed"
# The first line is the version; the second names the OpenGL renderer (or says
# there is no display to ask).
[ "$(printf '%s\n' "$out" | sed -n 1p)" = "imu-config $version" ] || fail "--version printed '$out'"
printf '%s\n' "$out" | sed -n 2p | grep -q "^OpenGL renderer: " || fail "--version names no renderer: '$out'"
for program in imu-sim imu-demo; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/$program" --version 2>/dev/null) \
    || fail "$program --version without a display failed"
  [ "$out" = "$program $version" ] || fail "$program --version printed '$out'"
done
grep -q 'StartupWMClass=imu-config' "$prefix/share/applications/$app_id.desktop" || fail "no StartupWMClass"
out=$("$prefix/bin/imu-ctl" --version 2>/dev/null)
[ "$out" = "imu-ctl $version" ] || fail "imu-ctl --version printed '$out'"
zcat "$prefix/share/man/man1/imu-ctl.1.gz" | grep -q '^\.SH EXIT STATUS' || fail "imu-ctl.1 has no EXIT STATUS"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/imu-noise" --version 2>/dev/null)
[ "$out" = "imu-noise $version" ] || fail "imu-noise --version printed '$out'"
zcat "$prefix/share/man/man1/imu-noise.1.gz" | grep -q '^\.SH EXIT STATUS' || fail "imu-noise.1 has no EXIT STATUS"

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1) \
  || { cat "$work/cpack.log"; fail "cpack -G DEB"; }
deb=$(ls "$work"/deb/*.deb)
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = imu-config ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
for lib in libqt6widgets6 libqt6core6 libqt6opengl6 libqt6serialport6 libboost-thread1.74.0 libc6 libstdc++6; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
contents=$(dpkg-deb -c "$deb")
for f in usr/bin/imu-config usr/bin/imu-ctl usr/share/man/man1/imu-ctl.1.gz \
         usr/bin/imu-noise usr/share/man/man1/imu-noise.1.gz \
         usr/share/applications/$app_id.desktop usr/share/imu-config/languages/translate_tr.qm; do
  grep -q "\./$f\$" <<<"$contents" || fail "the package lacks /$f"
done
for f in usr/share/doc/imu-config/copyright usr/share/man/man1/imu-config.1.gz; do
  grep -q "\./$f\$" <<<"$contents" || fail "the package lacks /$f"
done

command -v lintian >/dev/null || fail "lintian is missing: run scripts/bootstrap.sh"
lintian --fail-on error,warning --display-info --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 \
  || { cat "$work/lintian.log"; fail "lintian reports errors or warnings"; }
# relro, bindnow and PIE are certain; lintian's fortify note can be a false alarm
# (calls the compiler proved safe), so each program must show a fortified call itself.
if grep -E '^[EW]: |hardening-no-(relro|bindnow|pie)' "$work/lintian.log"; then fail "lintian: see above"; fi
dpkg-deb -x "$deb" "$work/unpacked"
for program in "$work"/unpacked/usr/bin/*; do
  fortified=$(nm -D --undefined-only "$program" | grep -v __stack_chk_fail | grep -c '__[a-z0-9_]*_chk@' || true)
  [ "$fortified" -gt 0 ] \
    || fail "$(basename "$program") calls no fortified function: built without dpkg-buildflags?"
done
echo "installed and packaged $version: Depends: $depends; lintian: $(grep -c '^I: ' "$work/lintian.log") notes, no warning"
