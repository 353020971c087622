# Sourced by the Wine tests: a private world for one test run in a temp dir, removed on exit.
#   wine_env_start [sound|nosound]
# starts Xvfb (free display from -displayfd), with "sound" a private PulseAudio server whose
# default sink is an 8000 Hz u8 mono null sink, and a fresh Wine prefix. Afterwards: DISPLAY,
# WINEPREFIX, PULSE_SERVER (sound) or a dead socket (nosound), $work, $sink_monitor. Add the
# pids of background processes to $bg_pids so that the cleanup ends them.
# Needs WINBUILD (the cross build); exits 77 when its player is missing.

set -u
: "${WINBUILD:?}"
if [ ! -f "$WINBUILD/sorvel-player.exe" ]; then
  echo "SKIP: $WINBUILD/sorvel-player.exe is missing: run make windows first"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/sorvel-wine.XXXXXX")
xvfb_pids=""
pulse_pid=""
wine_started=""
bg_pids=""  # the test's own background processes, ended first

wine_env_cleanup() {
  set +e
  for p in $bg_pids; do kill "$p" 2>/dev/null; done
  if [ -n "$wine_started" ]; then
    timeout 30 wineserver -k >/dev/null 2>&1
    timeout 30 wineserver -w >/dev/null 2>&1
  fi
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null && wait "$pulse_pid" 2>/dev/null
  for p in $xvfb_pids; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap 'rc=$?; wine_env_cleanup; exit $rc' EXIT
trap 'exit 130' INT TERM

# wait_until SECONDS COMMAND...: polls COMMAND every 0.1 s until it succeeds; 1 on time-out.
wait_until() {
  limit=$(( $1 * 10 ))
  shift
  i=0
  until "$@" >/dev/null 2>&1; do
    i=$((i + 1))
    [ "$i" -ge "$limit" ] && return 1
    sleep 0.1
  done
}

fail() {
  echo "FAIL: $*"
  exit 1
}

# xvfb_start WxH: a new X server of that screen size on a free display; sets DISPLAY. Wine
# keeps one display for a wineserver's life: end the wineserver before changing it.
xvfb_start() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp 3>"$work/display" >>"$work/xvfb.log" 2>&1 &
  xvfb_pids="$xvfb_pids $!"
  wait_until 30 test -s "$work/display" || fail "Xvfb did not start"
  export DISPLAY=":$(cat "$work/display")"
}

wine_env_start() {
  mode=${1:-sound}
  export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"

  xvfb_start 2048x1280

  if [ "$mode" = sound ]; then
    cat >"$work/pulse.pa" <<PA
load-module module-null-sink sink_name=sorvel rate=8000 format=u8 channels=1 norewinds=1
set-default-sink sorvel
load-module module-native-protocol-unix socket=$work/pulse.sock auth-anonymous=1
PA
    pulseaudio -n -F "$work/pulse.pa" --daemonize=no --exit-idle-time=-1 --disallow-exit \
      --use-pid-file=no >"$work/pulse.log" 2>&1 &
    pulse_pid=$!
    export PULSE_SERVER="unix:$work/pulse.sock"
    wait_until 30 pactl info || { cat "$work/pulse.log"; fail "PulseAudio did not start"; }
    sink_monitor=sorvel.monitor
  else
    # A server address where nothing listens: no sound device at all.
    export PULSE_SERVER="unix:$work/no-server.sock"
  fi

  export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wine_started=1
  wineboot --init >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; fail "wineboot"; }
}
