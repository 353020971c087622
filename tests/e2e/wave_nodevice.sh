#!/bin/sh
# No sound device: the ring's line and the player's line, byte for byte, status 1, and the player
# ends by itself. Cases: a sound server that is not there, a sound driver that does not exist.
# Usage: wave_nodevice.sh PLAYER PROBE
set -u
player=$1 probe=$2
. "$(dirname "$0")/../../support/harness.sh"
harness_start
"$probe" make "$work/s.sorvel" 1 || exit 1
nl='
'
want="MMSYSTEM ERROR: Can't open wave out device.${nl}Audio open error!${nl}"
printf '%s' "$want" >"$work/want.txt"
for case in "SDL_AUDIODRIVER=pulseaudio PULSE_SERVER=unix:$work/none/native" \
  "SDL_AUDIODRIVER=no-such-driver"; do
  env SDL_VIDEODRIVER=dummy $case timeout 30 "$player" "$work/s.sorvel" >"$work/out.txt" 2>/dev/null
  status=$?
  if [ "$status" -eq 1 ] && cmp -s "$work/out.txt" "$work/want.txt"; then
    harness_ok "$case"
  else
    harness_fail "$case: status $status, output:"
    od -c "$work/out.txt" | head -5
  fi
done
harness_finish
