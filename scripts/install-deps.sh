#!/bin/sh
# Installs the Debian packages that building, playing and testing need, when any is missing
# (make deps), or with --check only says which are missing and what to run (the other targets).
# Usage: install-deps.sh [--check] [build|web|windows|test|fuzz]
#   build: enough to build and play; web: and to build the web player; windows: the cross build
#   (make windows) with its zlib, and a deb-src entry from which the build fetches the sources of
#   libpng and libsoxr (see below); test: everything make test needs (the linters too), with the
#   npm packages of the browser tests (pinned in support/package-lock.json);
#   fuzz: build and clang's libFuzzer (make fuzz)
set -eu
check=false
if [ "${1:-}" = --check ]; then
  check=true
  shift
fi
build="g++ cmake ninja-build make pkg-config libsdl2-dev libx11-dev libwayland-dev libpng-dev libsoxr-dev"
build="$build libgtest-dev"
build="$build libbenchmark-dev"
build="$build scdoc librsvg2-bin" # the manual pages and the icon's PNGs, made at build time
# The cross build (with the host's build, whose demogen makes the packages' demo): mingw-w64,
# GoogleTest's sources, zlib for mingw, the icon's icotool; dpkg-dev unpacks the source packages of
# libpng and libsoxr that the build fetches with apt-get source.
windows="$build mingw-w64 googletest libz-mingw-w64-dev dpkg-dev icoutils"
test="$windows xvfb xdotool x11-utils x11-apps imagemagick pulseaudio pulseaudio-utils sox
      wine wine64 ffmpeg"
test="$test time" # the stream tools' whole-process timing (bench/encode_speed.sh)
test="$test libx11-dev libxss-dev" # the window tests' X11 helper (tests/e2e/x11_tool.cpp)
# The desktops of today: a headless sway with XWayland, screenshots, keys and its tree read with jq
# (tests/e2e/screen_wayland.sh); PipeWire with WirePlumber and its PulseAudio server on a session
# bus of their own (tests/e2e/wave_pipewire.sh). Never pipewire-alsa or
# pipewire-audio-client-libraries: they take PulseAudio away, which the other sound tests need.
test="$test sway xwayland grim wtype jq pipewire pipewire-pulse wireplumber pipewire-bin dbus"
# make package (dpkg-shlibdeps) and the package's checks (tests/package/)
test="$test dpkg-dev lintian man-db desktop-file-utils shared-mime-info libfile-mimeinfo-perl"
# The Windows installer (wixl builds it, msiinfo looks into it)
test="$test wixl msitools"
test="$test clang-tidy clang-format" # make lint
web="$build emscripten" # make web
test="$test emscripten chromium firefox-esr" # the web player's tests drive both (tests/web/)
# npm for the browser tests' driver, unless a Node.js that brings its own is installed.
command -v npm >/dev/null 2>&1 || test="$test npm"
fuzz="$build clang libclang-rt-14-dev"
case "${1:-build}" in
  build) want=$build ;;
  web) want=$web ;;
  windows) want=$windows ;;
  test) want=$test ;;
  fuzz) want=$fuzz ;;
  *) echo "usage: $0 [--check] [build|web|windows|test|fuzz]" >&2; exit 2 ;;
esac
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

# The cross build compiles libpng and libsoxr from Debian's source packages, which apt-get source
# fetches from a deb-src entry. Without one, the entry is added for the archive the machine
# already uses: each deb entry of the sources lists again as deb-src, in a file of its own. Only
# the package lists are fetched here; the sources come with the build.
case "${1:-build}" in
  windows | test)
    if [ -z "$(apt-cache showsrc libsoxr 2>/dev/null)" ]; then
      if $check; then
        echo "No deb-src entries, from which the Windows build fetches libpng and libsoxr"
        echo "Run: make deps DEPS=$1"
        exit 1
      fi
      list=/etc/apt/sources.list.d/sorvel-deb-src.list
      echo "Adding deb-src entries ($list) for the archive in use"
      {
        cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
          sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p'
        # deb822 files: each stanza of Types: deb, one line per URI and suite.
        for f in /etc/apt/sources.list.d/*.sources; do
          [ -f "$f" ] || continue
          awk 'function flush() {
                 if (deb && uris != "" && suites != "" && comps != "") {
                   n = split(uris, u, " "); m = split(suites, s, " ")
                   for (i = 1; i <= n; i++) for (j = 1; j <= m; j++)
                     print "deb-src " opts u[i] " " s[j] " " comps
                 }
                 deb = 0; uris = suites = comps = opts = ""
               }
               /^[[:space:]]*$/ { flush(); next }
               /^#/ { next }
               /^Types:/ { deb = ($0 ~ /[[:space:]]deb([[:space:]]|$)/) }
               /^URIs:/ { sub(/^URIs:[[:space:]]*/, ""); uris = $0 }
               /^Suites:/ { sub(/^Suites:[[:space:]]*/, ""); suites = $0 }
               /^Components:/ { sub(/^Components:[[:space:]]*/, ""); comps = $0 }
               /^Signed-By:/ { sub(/^Signed-By:[[:space:]]*/, ""); opts = "[signed-by=" $0 "] " }
               /^Enabled:[[:space:]]*no/ { deb = 0 }
               END { flush() }' "$f"
        done
      } | sort -u | $sudo tee "$list" >/dev/null
      $sudo apt-get -o DPkg::Lock::Timeout=1200 update -qq
    fi
    ;;
esac

missing=""
for p in $want; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if $check; then
  [ -z "$missing" ] && exit 0
  echo "Missing packages:$missing"
  echo "Run: make deps DEPS=${1:-build}"
  exit 1
fi
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  $sudo apt-get -o DPkg::Lock::Timeout=1200 update -qq
  # With the packages' recommendations: the tests were proven on machines set up that way (Wine's
  # X11 driver, for one, picks up several of its libraries only from recommended packages).
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=1200 install -y -qq $missing >/dev/null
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
