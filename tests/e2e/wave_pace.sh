#!/bin/sh
# The player's paint pace on the real path: the marker clip on a private PulseAudio null sink and
# a private Xvfb, the window's paints watched on the monotonic clock (sorvel-marker). Over 10 s
# after the first 2 s of playing, at least 90 % of the intervals between paints must be within
# 80 +- 15 ms. A buffer done when handed to the device, not when heard, paints at the device's
# 64 ms steps instead (about 20 %). A busy machine can hold up a paint now and then, so the
# measurement is made up to three times with a fresh player; every attempt's figures are printed.
# With SORVEL_SOUND="pipewire RATE" the server is PipeWire instead (harness_desktop.sh), played
# through SDL's pipewire driver.
# Usage: wave_pace.sh PLAYER MARKER
set -u
player=$(realpath "$1") marker=$(realpath "$2")
. "$(dirname "$0")/../../support/harness.sh"
. "$(dirname "$0")/../../support/harness_desktop.sh"
window_name=$(harness_title_regex)
pid=""
harness_start pid

fail() {
  echo "FAIL: $*"
  for f in player.out player.err xvfb.log sound.log; do
    [ -s "$work/$f" ] && { echo "--- $f"; tail -20 "$work/$f"; }
  done
  exit 1
}

harness_xvfb 800x600x24 "$work/xvfb.log" || fail "Xvfb did not start"
harness_sound "$work/sound.log" || fail "the sound server did not start"
# 24 s: no attempt reaches the end of the clip, where the loop shows the last frame twice.
"$marker" make "$work/clip.sorvel" 300 || fail "cannot make the clip"

# attempt N: plays, watches and reports once; 0 when the pace is met.
attempt() {
  SDL_AUDIODRIVER=$sound_driver "$player" "$work/clip.sorvel" >"$work/player.out" 2>"$work/player.err" &
  pid=$!
  wait_for 30 sh -c "xdotool search --name '$window_name' >'$work/win.txt' && test -s '$work/win.txt'" ||
    fail "no window"
  win=$(head -1 "$work/win.txt")
  # 2 s left out after the first paint, 10 s measured, 2 s to spare for a slow start.
  "$marker" watch "$work/paints.txt" 14 "$win" || fail "the watch failed"
  xdotool key --window "$win" Escape
  wait_for 10 sh -c "! kill -0 $pid" || fail "the player did not end within 10 s of Escape"
  wait "$pid"
  status=$?
  pid=""
  [ "$status" -eq 0 ] || fail "exit status $status"
  echo "attempt $1:"
  "$marker" report "$work/paints.txt" --skip 2 --seconds 10 --within 15 --need 90
}

for n in 1 2 3; do
  attempt "$n" && { echo "ok"; exit 0; }
done
fail "no attempt painted 90 % of its frames within 80 +- 15 ms"
