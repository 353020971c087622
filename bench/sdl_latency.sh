#!/bin/sh
# The latency of SDL's sound drivers as the audio clock counts it (wave/wave_clock.cpp keeps the
# figures): for each driver named, sorvel-sdl-latency plays marks through a private PulseAudio
# whose default sink is a null sink at 8000 Hz, the sink's monitor is recorded and time-stamped
# on the monotonic clock, and each mark's arrival is compared with the time the device asked for
# it on time. A null sink has no buffer of its own: a sound card adds its own latency.
# Usage: bench/sdl_latency.sh BUILD_DIR [DRIVER...]   (default: pulseaudio alsa; ALSA's default
#        device reaches the private server through its PulseAudio plugin)
#   MONITOR_MS   latency asked of the monitor recording (default 5)
set -u
build=$(realpath "$1")
shift
[ $# -gt 0 ] || set -- pulseaudio alsa
probe="$build/bench/sorvel-sdl-latency" marker="$build/support/sorvel-marker"
[ -x "$probe" ] && [ -x "$marker" ] || { echo "build $probe and $marker first"; exit 2; }
. "$(dirname "$0")/../support/harness.sh"
parec_pid="" listen_pid=""
harness_start parec_pid listen_pid
harness_pulse "$work/pulse.log" || { echo "PulseAudio did not start"; exit 1; }

for driver in "$@"; do
  echo "== $driver"
  rm -f "$work/rec.fifo" && mkfifo "$work/rec.fifo"
  "$marker" listen "$work/rec.raw" "$work/rec.log" <"$work/rec.fifo" &
  listen_pid=$!
  parec -d sorvel.monitor --format=u8 --rate=8000 --channels=1 --raw \
    --latency-msec="${MONITOR_MS:-5}" >"$work/rec.fifo" 2>/dev/null &
  parec_pid=$!
  wait_for 30 test -s "$work/rec.log" || { echo "the monitor records nothing"; exit 1; }
  SDL_AUDIODRIVER=$driver "$probe" play "$work/calls.txt" 10 || { echo "cannot play"; continue; }
  sleep 1 # the last marks reach the monitor
  kill -INT "$parec_pid"
  wait "$listen_pid"
  parec_pid="" listen_pid=""
  "$probe" report "$work/calls.txt" "$work/rec.raw" "$work/rec.log"
done
