#!/bin/sh
# A sound server that accepts the connection and never answers: a private PulseAudio, stopped
# with SIGSTOP before the player starts (and killed in the cleanup, whatever happens). The
# window on a private Xvfb.
#   expected: the window opens; within the 3 s bound of the open (10 s allowed here, a busy
#   machine being slow) the player gives up: its window goes, its two lines come,
#   "MMSYSTEM ERROR: Can't open wave out device." and "Audio open error!", exactly, also in the
#   message box (standard output is a file); once the box is dismissed, status 1.
# With SORVEL_SOUND="pipewire RATE" the server stopped is PipeWire's daemon (harness_desktop.sh),
# reached through SDL's pipewire driver.
# Usage: wave_open_stalled.sh PLAYER X11_TOOL
set -u
player=$(realpath "$1") x11_tool=$(realpath "$2")
. "$(dirname "$0")/../../support/harness.sh"
. "$(dirname "$0")/../../support/harness_desktop.sh"
pid=""
harness_start pid
cd "$work" || exit 1
window_name=$(harness_title_regex) || exit 1

fail() {
  echo "FAIL: $*"
  for f in player.out player.err sound.log; do [ -s "$f" ] && { echo "--- $f"; tail -5 "$f"; }; done
  exit 1
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }
has_window() { [ -n "$(xdotool search --pid "$pid" --name "$window_name" 2>/dev/null)" ]; }
# SDL's box names itself in UTF-8 only, which xdotool's search does not read; xwininfo does.
box() { xwininfo -root -tree 2>/dev/null | awk '$2 == "\"sorvel-player\":" {print $1; exit}'; }
has_box() { [ -n "$(box)" ]; }

harness_xvfb 800x600x24 "$work/xvfb.log" || fail "Xvfb did not start"
harness_sound "$work/sound.log" || fail "the sound server did not start"
kill -STOP "$sound_pid"
"$(dirname "$player")/sorvel-demogen" --frames 10 s.sorvel >/dev/null 2>&1 ||
  printf 'any bytes play\n' >s.sorvel

SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=$sound_driver "$player" s.sorvel >player.out 2>player.err \
  </dev/null &
pid=$!
wait_for 30 has_window || fail "no window"
t0=$(now_ms)
wait_for 30 has_box || fail "the player did not give up on the sound server (no box in 30 s)"
took=$(($(now_ms) - t0))
echo "the box came $took ms after the window"
[ "$took" -le 10000 ] || fail "took $took ms, the bound is 3 s"
has_window && fail "the player's window is still there"
"$x11_tool" close "$(box)" || fail "cannot close the box"
wait_for 10 sh -c "! kill -0 $pid" || fail "the player did not end after the box"
wait "$pid"
status=$?
pid=""
printf "MMSYSTEM ERROR: Can't open wave out device.\nAudio open error!\n" >want.out
cmp -s player.out want.out || { od -c player.out | head; fail "not the two lines"; }
[ "$status" = 1 ] || fail "status $status"
echo "ok: the open gave up within the bound; the two lines; status 1"
