#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds the Debian package, then
# checks what a desktop and apt need: the files, both validators, the control fields.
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
for f in bin/imu-config bin/imu-sim bin/imu-ctl share/man/man1/imu-ctl.1.gz \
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
out=$("$prefix/bin/imu-config" --version 2>/dev/null)
# The first line is the version; the second names the OpenGL renderer (or says
# there is no display to ask).
[ "$(printf '%s\n' "$out" | sed -n 1p)" = "imu-config $version" ] || fail "--version printed '$out'"
printf '%s\n' "$out" | sed -n 2p | grep -q "^OpenGL renderer: " || fail "--version names no renderer: '$out'"
out=$("$prefix/bin/imu-ctl" --version 2>/dev/null)
[ "$out" = "imu-ctl $version" ] || fail "imu-ctl --version printed '$out'"
zcat "$prefix/share/man/man1/imu-ctl.1.gz" | grep -q '^\.SH EXIT STATUS' || fail "imu-ctl.1 has no EXIT STATUS"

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
         usr/share/applications/$app_id.desktop usr/share/imu-config/languages/translate_tr.qm; do
  grep -q "\./$f\$" <<<"$contents" || fail "the package lacks /$f"
done
echo "installed and packaged $version: Depends: $depends"
