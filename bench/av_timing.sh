#!/bin/sh
# Picture and sound timing of a player, as a person sees and hears it: plays the marker clip
# (a ticker that changes with every frame, a white flash and a 1 kHz tone every tenth frame) on a
# private Xvfb and a private PulseAudio null sink, watches a pixel row of the window on
# CLOCK_MONOTONIC, time-stamps the sink's monitor on the same clock, and reports per run:
#   - the paint intervals after the first SKIP seconds: share within 80 +- 8 ms, percentiles;
#   - each marker's picture-minus-sound offset (flash painted minus tone begun): median, spread.
# The null sink hands its monitor a block ahead of playing it, so every onset carries the same
# small bias: compare offsets measured in one run of this script, not across runs. A flash pairs
# with the nearest tone within 400 ms (markers are 800 ms apart): an offset beyond that shows as
# one of the opposite sign.
#
# Usage: bench/av_timing.sh [OPTIONS] BUILD_DIR -- COMMAND [ARG...] [-- COMMAND [ARG...]]...
# Each COMMAND is run in turn with the clip's file name appended, in the same servers. A word
# {encoded} in a command is the encoder's output of a marker source whose flash and tone
# coincide (the marker clip exported frame by frame as PNG pictures and a WAV file, put through
# BUILD_DIR/sorvel-encode): "build/sorvel-player {encoded}" plays it (the player plays the first
# file name it is given). The encoder holds each picture back by the player's two-frame lead, so
# its offsets should come out 160 ms later than the raw clip's.
#   --seconds N     measured seconds after the skip (default 20)
#   --skip S        seconds after the first paint left out (default 2)
#   --repeat K      runs every command K times, in turn (default 1)
#   --window RE     the window to watch: the largest visible one whose name matches (default .)
#   --clip FILE     plays FILE instead of the marker stream made here (the same clip, converted)
#   --wine          makes a fresh Wine prefix for the commands that run through wine
#   --monitor-ms M  latency asked of the monitor recording (default 10)
#   --pipewire RATE the sound server is PipeWire with WirePlumber and pipewire-pulse, its graph at
#                   RATE Hz (support/harness_desktop.sh), not PulseAudio; the players need
#                   SDL_AUDIODRIVER=pipewire to use it directly (env SDL_AUDIODRIVER=... PLAYER)
#   --seek S        Right and Left in turn (seeks of 5 s) every S seconds from the skip on, sent
#                   to the window as X key events; the markers painted in the 2 s after each are
#                   reported apart, each against the steady median offset
# Example: bench/av_timing.sh --repeat 3 build -- build/sorvel-player \
#            -- wine build-windows/sorvel-player.exe    (with --wine)
#          bench/av_timing.sh --repeat 3 build -- build/sorvel-player \
#            -- build/sorvel-player {encoded}
set -u
seconds=20 skip=2 repeat=1 window=. clip="" wine=0 monitor_ms=10 pipewire_rate="" seek=""
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --skip) skip=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --window) window=$2; shift 2 ;;
    --clip) clip=$(realpath "$2"); shift 2 ;;
    --wine) wine=1; shift ;;
    --monitor-ms) monitor_ms=$2; shift 2 ;;
    --pipewire) pipewire_rate=$2; shift 2 ;;
    --seek) seek=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 3 ] && [ "$2" = -- ] || { sed -n '/^# Usage/,/^# Example/p' "$0"; exit 2; }
marker=$(realpath "$1/support/sorvel-marker")
build=$(realpath "$1")
shift 2
[ -x "$marker" ] || { echo "no $marker: build first"; exit 2; }
# The commands, one per line, their words separated by the unit separator.
sep=$(printf '\037')
commands=$(for a in "$@"; do
  if [ "$a" = -- ]; then echo; else printf '%s%s' "$a" "$sep"; fi
done)

. "$(dirname "$0")/../support/harness.sh"
. "$(dirname "$0")/../support/harness_desktop.sh"
pid="" parec_pid="" listen_pid="" keys_pid=""
stop_player() {
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null
  wait_for 10 sh -c "! kill -0 $pid" || kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=""
  [ "$wine" = 1 ] && timeout 30 wineserver -k >/dev/null 2>&1
  return 0
}
cleanup() {
  stop_player
  [ "$wine" = 1 ] && timeout 30 wineserver -w >/dev/null 2>&1
}
harness_on_exit=cleanup
harness_start parec_pid listen_pid keys_pid
harness_xvfb 1280x800x24 "$work/xvfb.log" || { echo "Xvfb did not start"; exit 1; }
if [ -n "$pipewire_rate" ]; then
  harness_pipewire "$pipewire_rate" "$work/pipewire.log" || { echo "PipeWire did not start"; exit 1; }
  echo "PipeWire, graph at $pipewire_rate Hz"
else
  harness_pulse "$work/pulse.log" || { echo "PulseAudio did not start"; exit 1; }
fi
if [ "$wine" = 1 ]; then
  export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineboot --init >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; exit 1; }
fi
if [ -z "$clip" ]; then
  clip="$work/marker.sorvel"
  # Long enough that no run reaches the end of the clip and its loop.
  "$marker" make "$clip" "$(echo "$skip $seconds" | awk '{ printf "%d", ($1 + $2 + 20) * 12.5 }')" ||
    { echo "cannot make the clip"; exit 1; }
fi

# The encoder's output of the marker source, when a command asks for it.
encoded="$work/marker-encoded.sorvel"
case "$commands" in
  *"{encoded}"*)
    mkdir "$work/marker-source" &&
      "$build/sorvel-export" --blend --png "$work/marker-source" --wav "$work/marker-source.wav" \
        "$clip" &&
      "$build/sorvel-encode" --quiet --wav "$work/marker-source.wav" "$work/marker-source" \
        "$encoded" || { echo "cannot make the encoded marker clip"; exit 1; }
    ;;
esac

# CPU busy share of the whole machine between two readings of /proc/stat.
cpu_stat() { awk '/^cpu / { print $2 + $3 + $4 + $7 + $8, $5 + $6 }' /proc/stat; }

# measure COMMAND-LINE RUN: one run of one command, then its report.
measure() {
  line=$(printf '%s' "$1" | sed "s|{encoded}|$encoded|g")
  echo "== run $2: $(echo "$line" | tr "$sep" ' ')"
  rm -f "$work/paints.txt" "$work/rec.raw" "$work/rec.log" "$work/win.txt" "$work/keys.txt"
  rm -f "$work/rec.fifo" && mkfifo "$work/rec.fifo"
  "$marker" listen "$work/rec.raw" "$work/rec.log" <"$work/rec.fifo" &
  listen_pid=$!
  parec -d sorvel.monitor --format=u8 --rate=8000 --channels=1 --raw \
    --latency-msec="$monitor_ms" >"$work/rec.fifo" 2>"$work/parec.log" &
  parec_pid=$!
  wait_for 30 test -s "$work/rec.log" || { echo "the monitor records nothing"; return 1; }
  set -f
  old_ifs=$IFS IFS=$sep
  # shellcheck disable=SC2086
  set -- $line
  IFS=$old_ifs
  set +f
  "$@" "$clip" >"$work/player.out" 2>"$work/player.err" &
  pid=$!
  load0=$(cut -d' ' -f1-3 /proc/loadavg)
  wait_for 120 sh -c "xdotool search --onlyvisible --name '$window' >'$work/win.txt' && test -s '$work/win.txt'" ||
    { echo "no window"; stop_player; return 1; }
  set -- $(cpu_stat)
  busy0=$1 idle0=$2
  keys_report=""
  if [ -n "$seek" ]; then
    # The presses start once the watch has seen the first paint and the skip has passed.
    (
      sleep "$(echo "$skip $seek" | awk '{ print $1 + $2 }')"
      exec "$build/bench/sorvel-key-latency" press "$work/keys.txt" "$(head -1 "$work/win.txt")" \
        Right,Left "$(echo "$seconds $seek" | awk '{ printf "%d", ($1 - 2) / $2 }')" \
        "$(echo "$seek" | awk '{ printf "%d", $1 * 1000 - 40 }')"
    ) &
    keys_pid=$!
    keys_report="--keys $work/keys.txt"
  fi
  "$marker" watch "$work/paints.txt" "$(echo "$skip $seconds" | awk '{ print $1 + $2 + 3 }')" \
    $(cat "$work/win.txt") || echo "the watch failed"
  set -- $(cpu_stat)
  busy1=$1 idle1=$2
  [ -n "$keys_pid" ] && { wait "$keys_pid"; keys_pid=""; }
  stop_player
  kill -INT "$parec_pid" 2>/dev/null
  wait "$listen_pid" 2>/dev/null
  parec_pid="" listen_pid=""
  echo "machine: load average $load0 before, $(cut -d' ' -f1-3 /proc/loadavg) after;" \
    "$(echo "$busy0 $idle0 $busy1 $idle1" |
      awk '{ printf "CPU %.0f %% busy", 100 * ($3 - $1) / ($3 - $1 + $4 - $2) }') (all $(nproc) cores, all processes)"
  # shellcheck disable=SC2086
  "$marker" report "$work/paints.txt" "$work/rec.raw" "$work/rec.log" --skip "$skip" \
    --seconds "$seconds" $keys_report
}

run=1
while [ "$run" -le "$repeat" ]; do
  echo "$commands" | while IFS= read -r line; do
    [ -n "$line" ] && measure "$line" "$run" </dev/null
  done
  run=$((run + 1))
done
