#!/bin/sh
# Sound bytes end to end: the player writes its sound through SDL's disk driver, sixteen times
# faster than real time; the capture must be the stream's decoded samples frame by frame in
# playback order, the last frame heard twice at every loop, with only the device's own silence
# between them. A table of streams: whole frames, a short last frame, a single frame.
# Usage: wave_disk.sh PLAYER PROBE
set -u
player=$1 probe=$2
. "$(dirname "$0")/../../support/harness.sh"
pid=""
harness_start pid

# play NAME FRAMES EXTRA_BYTES: three loops at least of a FRAMES-frame stream must be heard.
play() {
  name=$1 frames=$2 extra=$3
  "$probe" make "$work/s.sorvel" "$frames" "$extra" || { harness_fail "$name: make"; return; }
  min=$(( (frames + 2) * 3 + 8 ))
  want_bytes=$(( (min + 16) * 640 ))
  rm -f "$work/cap.raw"
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/cap.raw" \
    SDL_DISKAUDIODELAY=4 "$player" "$work/s.sorvel" >"$work/out.txt" 2>"$work/err.txt" &
  pid=$!
  # Wait until enough has been captured (the disk driver writes through a stdio buffer).
  waited=0
  while [ "$(stat -c %s "$work/cap.raw" 2>/dev/null || echo 0)" -lt "$want_bytes" ] && [ "$waited" -lt 600 ]; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
    waited=$((waited + 1))
  done
  kill -TERM "$pid" 2>/dev/null
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=""
  if "$probe" check-disk "$work/cap.raw" "$work/s.sorvel" "$min" >"$work/check.txt"; then
    harness_ok "$name: $(cat "$work/check.txt")"
  else
    harness_fail "$name:"
    cat "$work/check.txt" "$work/out.txt" "$work/err.txt"
  fi
}

play "seven whole frames" 7 0
play "seven frames and a short eighth" 7 3000
play "one frame" 1 0
play "a short frame alone" 0 4000

harness_finish
