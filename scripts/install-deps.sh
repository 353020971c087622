#!/bin/sh
# Installs the Debian packages that building, playing and testing need, when any is missing.
# Usage: install-deps.sh [build|web|test|fuzz]
#   build: enough to build and play; web: and to build the web player; test: everything make test
#   needs, with the npm packages of the browser tests (pinned in support/package-lock.json);
#   fuzz: build and clang's libFuzzer (make fuzz)
set -eu
build="g++ cmake ninja-build make pkg-config libsdl2-dev libx11-dev libwayland-dev libpng-dev libsoxr-dev"
build="$build libgtest-dev"
build="$build libbenchmark-dev"
build="$build scdoc librsvg2-bin" # the manual pages and the icon's PNGs, made at build time
test="$build xvfb xdotool x11-utils x11-apps imagemagick pulseaudio pulseaudio-utils sox
      mingw-w64 googletest wine wine64 ffmpeg"
test="$test time" # the stream tools' whole-process timing (bench/encode_speed.sh)
test="$test libx11-dev libxss-dev" # the window tests' X11 helper (tests/e2e/x11_tool.cpp)
# The desktops of today: a headless sway with XWayland, screenshots, keys and its tree read with jq
# (tests/e2e/screen_wayland.sh); PipeWire with WirePlumber and its PulseAudio server on a session
# bus of their own (tests/e2e/wave_pipewire.sh). Never pipewire-alsa or
# pipewire-audio-client-libraries: they take PulseAudio away, which the other sound tests need.
test="$test sway xwayland grim wtype jq pipewire pipewire-pulse wireplumber pipewire-bin dbus"
# make package (dpkg-shlibdeps) and the package's checks (tests/package/)
test="$test dpkg-dev lintian man-db desktop-file-utils shared-mime-info libfile-mimeinfo-perl"
# The Windows program's icon (icotool) and its installer (wixl builds it, msiinfo looks into it)
test="$test icoutils wixl msitools"
web="$build emscripten" # make web
test="$test emscripten chromium" # the web player's tests drive Chromium (tests/web/)
# npm for the browser tests' driver, unless a Node.js that brings its own is installed.
command -v npm >/dev/null 2>&1 || test="$test npm"
fuzz="$build clang libclang-rt-14-dev"
case "${1:-build}" in
  build) want=$build ;;
  web) want=$web ;;
  test) want=$test ;;
  fuzz) want=$fuzz ;;
  *) echo "usage: $0 [build|web|test|fuzz]" >&2; exit 2 ;;
esac
missing=""
for p in $want; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  # With the packages' recommendations: the tests were proven on machines set up that way (Wine's
  # X11 driver, for one, picks up several of its libraries only from recommended packages).
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing >/dev/null
fi

# The browser tests' driver, exactly as locked, beside support/browser.js that loads it; it drives
# the system's Chromium and downloads no browser of its own.
js="$(dirname "$0")/../support"
if [ "${1:-build}" = test ] && ! cmp -s "$js/package-lock.json" \
    "$js/node_modules/.sorvel-lock" 2>/dev/null; then
  echo "Installing the browser tests' npm packages"
  (cd "$js" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error &&
    cp package-lock.json node_modules/.sorvel-lock)
fi
