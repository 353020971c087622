#!/bin/sh
# The latency of SDL's sound drivers as the audio clock counts it (wave/wave_clock.cpp keeps the
# figures): for each driver named, sorvel-sdl-latency plays marks through a private PulseAudio
# whose default sink is a null sink at 8000 Hz, the sink's monitor is recorded and time-stamped
# on the monotonic clock, and each mark's arrival is compared with the time the device asked for
# it on time. A null sink has no buffer of its own: a sound card adds its own latency.
# With --pipewire RATE the server is PipeWire with WirePlumber and pipewire-pulse instead, its
# graph at RATE Hz, the same null sink made through its PulseAudio server.
# Usage: bench/sdl_latency.sh [--pipewire RATE] BUILD_DIR [DRIVER...]   (default: pulseaudio alsa,
#        or pipewire pulseaudio with --pipewire; ALSA's default device reaches the private
#        PulseAudio through its PulseAudio plugin)
#   MONITOR_MS   latency asked of the monitor recording (default 5)
set -u
pipewire_rate=""
[ "${1:-}" = --pipewire ] && { pipewire_rate=$2; shift 2; }
build=$(realpath "$1")
shift
if [ $# -eq 0 ]; then
  if [ -n "$pipewire_rate" ]; then set -- pipewire pulseaudio; else set -- pulseaudio alsa; fi
fi
probe="$build/bench/sorvel-sdl-latency" marker="$build/support/sorvel-marker"
[ -x "$probe" ] && [ -x "$marker" ] || { echo "build $probe and $marker first"; exit 2; }
. "$(dirname "$0")/../support/harness.sh"
. "$(dirname "$0")/../support/harness_desktop.sh"
parec_pid="" listen_pid=""
harness_start parec_pid listen_pid
if [ -n "$pipewire_rate" ]; then
  harness_pipewire "$pipewire_rate" "$work/pipewire.log" ||
    { echo "PipeWire did not start"; cat "$work/pipewire.log"; exit 1; }
  echo "PipeWire $(pipewire --version | sed -n 's/^Linked with libpipewire //p'), graph at $pipewire_rate Hz"
else
  harness_pulse "$work/pulse.log" || { echo "PulseAudio did not start"; exit 1; }
fi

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
