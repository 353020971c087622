# Sourced by the Wine tests: a private world for one test run in a temp dir, removed on exit.
#   wine_env_start [sound|nosound]
# starts Xvfb (free display from -displayfd), with "sound" a private PulseAudio server whose
# default sink is an 8000 Hz u8 mono null sink, and a fresh Wine prefix. Afterwards: DISPLAY,
# WINEPREFIX, PULSE_SERVER (sound) or a dead socket (nosound), $work, $sink_monitor. Add the
# pids of background processes to $bg_pids so that the cleanup ends them.
# Needs WINBUILD (the cross build); exits 77 when its player is missing. The window's title is
# in $title (SORVEL_TITLE, given by CMake). The temp dir, the servers, wait_for and the cleanup
# come from support/harness.sh; the wineserver is ended first.

set -u
: "${WINBUILD:?}"
if [ ! -f "$WINBUILD/sorvel-player.exe" ]; then
  echo "SKIP: $WINBUILD/sorvel-player.exe is missing: run make windows first"
  exit 77
fi

. "$(dirname "$0")/../../support/harness.sh"
title=${SORVEL_TITLE:?the window title, given to the tests by CMake}
wine_started=""
bg_pids=""  # the test's own background processes

wine_env_stop() {
  if [ -n "$wine_started" ]; then
    timeout 30 wineserver -k >/dev/null 2>&1
    timeout 30 wineserver -w >/dev/null 2>&1
  fi
}
harness_on_exit=wine_env_stop
harness_start bg_pids

fail() { # fail WHY: the test ends here, failed
  harness_fail "$*"
  harness_finish
}

# xvfb_start WxH: a new X server of that screen size on a free display; sets DISPLAY. Wine
# keeps one display for a wineserver's life: end the wineserver before changing it.
xvfb_start() {
  harness_xvfb "${1}x24" "$work/xvfb.log" || fail "Xvfb did not start"
}

wine_env_start() {
  mode=${1:-sound}
  harness_home

  xvfb_start 2048x1280

  if [ "$mode" = sound ]; then
    harness_pulse "$work/pulse.log" || { cat "$work/pulse.log"; fail "PulseAudio did not start"; }
    sink_monitor=sorvel.monitor
  else
    # A server address where nothing listens: no sound device at all.
    export PULSE_SERVER="unix:$work/no-server.sock"
  fi

  # No .NET, no browser engine, and no desktop menus or file associations made on the host.
  export WINEPREFIX="$work/prefix" WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  wine_started=1
  wineboot --init >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; fail "wineboot"; }
}
