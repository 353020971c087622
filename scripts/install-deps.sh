#!/bin/sh
# Installs the Debian packages that building, playing and testing need, when any is missing.
# Usage: install-deps.sh [build|test]   (build: enough to build and play; test: everything)
set -eu
build="g++ cmake ninja-build make pkg-config libsdl2-dev libx11-dev libpng-dev libgtest-dev"
build="$build libbenchmark-dev"
build="$build scdoc librsvg2-bin" # the manual pages and the icon's PNGs, made at build time
test="$build xvfb xdotool x11-utils x11-apps imagemagick pulseaudio pulseaudio-utils sox
      mingw-w64 googletest wine wine64 ffmpeg"
test="$test time" # the stream tools' whole-process timing (bench/encode_speed.sh)
test="$test libx11-dev libxss-dev" # the window tests' X11 helper (tests/e2e/x11_tool.cpp)
# make package (dpkg-shlibdeps) and the package's checks (tests/package/)
test="$test dpkg-dev lintian man-db desktop-file-utils shared-mime-info libfile-mimeinfo-perl"
case "${1:-build}" in
  build) want=$build ;;
  test) want=$test ;;
  *) echo "usage: $0 [build|test]" >&2; exit 2 ;;
esac
missing=""
for p in $want; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
# With the packages' recommendations: the tests were proven on machines set up that way (Wine's
# X11 driver, for one, picks up several of its libraries only from recommended packages).
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing >/dev/null
