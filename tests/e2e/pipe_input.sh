#!/bin/sh
# The player on input that cannot seek: a FIFO that this test holds open and feeds, and a pipe
# that ends. The window is on a private Xvfb; the sound goes through SDL's disk driver (in real
# time) to a capture file; the frame shown is read from window dumps (the probe's stream draws
# its frame number, and none of its samples is silence).
#
#   case                          feed                       expected
#   stall, resume, Escape         frames 0-9 and part of 10, picture holds frame 9 and only frames 0-9 are
#                                 then the rest up to 19,    heard while stalled; frames 10-19 follow; an
#                                 then nothing               Escape while stalled ends it: status 0, no output
#   stalled from the start,       nothing                    the window opens, all silence; a close
#   closed                                                   request ends it: status 0, no output
#   end of a pipe                 frames 0-19, then the end  frames 0-19 and 19 once more, then silence for
#                                 (the writer exits)         good (no 12.5 Hz tone); Escape: status 0
#   a FIFO without a writer       none ever opens it         the window opens at once (the open does not
#                                                            wait), silence; Escape: status 0, no output
#   ... whose writer comes later  frames 0-19 once the       frames 0-19 and 19 once more; Escape: status 0
#                                 window is up
# Usage: pipe_input.sh PLAYER PROBE X11_TOOL
set -u
player=$(realpath "$1") probe=$(realpath "$2") x11_tool=$(realpath "$3")
. "$(dirname "$0")/../../support/harness.sh"
pid="" cat_pid=""
harness_start pid cat_pid
cd "$work" || exit 1
window_name=$(harness_title_regex) || exit 1
frame_bytes=5658
rate=8000 # capture bytes a second

fail() { # fail CASE WHY: reports and goes on with the next case
  harness_fail "$1: $2"
  for f in player.out player.err; do [ -s "$f" ] && { echo "--- $f"; tail -5 "$f"; }; done
}

# start NAME [STDIN]: the player on the stream NAME, standard input from STDIN, sound captured
# to cap.raw; waits for its window ($win).
start() {
  rm -f cap.raw
  SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/cap.raw" \
    "$player" "$1" <"${2:-/dev/null}" >player.out 2>player.err 5>&- &
  pid=$!
  wait_for 30 sh -c 'xdotool search --pid "$1" --name "$2" >win.txt && test -s win.txt' sh \
    "$pid" "$window_name" || return 1
  win=$(head -1 win.txt)
}

frame_now() { # the frame number in the window, -1 when none is shown
  xwd -id "$win" -silent 2>/dev/null | "$probe" frame /dev/stdin 2>/dev/null || echo -1
}

shows() { [ "$(frame_now)" = "$1" ]; }

captured() { stat -c %s cap.raw 2>/dev/null || echo 0; }

captured_at_least() { [ "$(captured)" -ge "$1" ]; }

heard() { "$probe" check-heard cap.raw s.sorvel "$1"; }

# holds FRAME HEARD SECONDS: while SECONDS more of sound are captured, the window keeps showing
# FRAME; then exactly HEARD has been heard.
holds() {
  until_bytes=$(($(captured) + $3 * rate))
  while [ "$(captured)" -lt "$until_bytes" ]; do
    kill -0 "$pid" 2>/dev/null || { echo "  the player ended"; return 1; }
    shows "$1" || { echo "  shows frame $(frame_now), not $1"; return 1; }
    sleep 0.2
  done
  heard "$2"
}

# ends_by HOW STATUS: after HOW (a command), the player ends within 2 s with STATUS, printing
# nothing.
ends_by() {
  "$@" || return 1
  wait_for 2 sh -c "! kill -0 $pid" || { echo "  still running 2 s later"; return 1; }
  wait "$pid"
  status=$?
  pid=""
  [ "$status" = 0 ] || { echo "  status $status"; return 1; }
  [ ! -s player.out ] || { echo "  printed: $(cat player.out)"; return 1; }
}

stop_player() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  pid=""
}

harness_xvfb 800x600x24 "$work/xvfb.log" || { harness_fail "Xvfb did not start"; harness_finish; }
"$probe" make s.sorvel 20 || exit 1
head -c $((20 * frame_bytes)) s.sorvel >twenty.sorvel

# Stall, resume, Escape while stalled. The test holds the FIFO open for reading and writing, so
# the player never meets its end.
c="stall, resume, Escape"
mkfifo in.fifo
exec 5<>in.fifo
first=$((10 * frame_bytes + 1000))
if ! start in.fifo; then
  fail "$c" "no window"
elif ! { head -c "$first" s.sorvel >&5 && wait_for 30 shows 9; }; then
  fail "$c" "frame 9 not shown (shows $(frame_now))"
elif ! wait_for 30 heard 0-9 >/dev/null; then
  fail "$c" "frames 0-9 not heard: $(heard 0-9)"
elif ! holds 9 0-9 2; then
  fail "$c" "did not hold the picture in silence while stalled"
elif ! { tail -c +$((first + 1)) s.sorvel | head -c $((20 * frame_bytes - first)) >&5 &&
  wait_for 30 shows 19; }; then
  fail "$c" "did not resume up to frame 19 (shows $(frame_now))"
elif ! wait_for 30 heard 0-19 >/dev/null || ! holds 19 0-19 1; then
  fail "$c" "frames 10-19 not heard as they came: $(heard 0-19)"
elif ! ends_by xdotool key --window "$win" Escape; then
  fail "$c" "Escape while stalled did not end the player"
else
  harness_ok "$c: $(heard 0-19)"
fi
stop_player

c="stalled from the start, closed"
if ! start in.fifo; then
  fail "$c" "no window"
elif ! { wait_for 30 captured_at_least $rate && heard ""; }; then
  fail "$c" "not silent"
elif ! ends_by "$x11_tool" close "$win"; then
  fail "$c" "a close request did not end the player"
else
  harness_ok "$c"
fi
stop_player
exec 5>&-

# The writer sends twenty frames and exits: the pass ends as a file's does, then silence. The
# player reads its standard input, the FIFO's reading end.
c="end of a pipe"
mkfifo end.fifo
cat twenty.sorvel >end.fifo &
cat_pid=$!
if ! start /dev/stdin end.fifo; then
  fail "$c" "no window"
elif ! wait_for 60 heard 0-19,19 >/dev/null; then
  fail "$c" "the pass was not heard: $(heard 0-19,19)"
elif ! holds 19 0-19,19 3; then
  fail "$c" "not silence after the end: $(heard 0-19,19)"
elif ! ends_by xdotool key --window "$win" Escape; then
  fail "$c" "Escape did not end the player"
else
  harness_ok "$c: $(heard 0-19,19)"
fi
stop_player

# A FIFO that nobody has opened for writing: the player opens it without waiting for a writer.
c="a FIFO without a writer"
mkfifo lonely.fifo
if ! start lonely.fifo; then
  fail "$c" "no window while the FIFO has no writer"
elif ! { wait_for 30 captured_at_least $rate && heard ""; }; then
  fail "$c" "not silent"
elif ! ends_by xdotool key --window "$win" Escape; then
  fail "$c" "Escape did not end the player"
else
  harness_ok "$c"
fi
stop_player

c="a FIFO whose writer comes later"
mkfifo late.fifo
if ! start late.fifo; then
  fail "$c" "no window while the FIFO has no writer"
else
  cat twenty.sorvel >late.fifo &
  cat_pid=$!
  if ! wait_for 60 heard 0-19,19 >/dev/null; then
    fail "$c" "the writer's frames were not heard: $(heard 0-19,19)"
  elif ! ends_by xdotool key --window "$win" Escape; then
    fail "$c" "Escape did not end the player"
  else
    harness_ok "$c: $(heard 0-19,19)"
  fi
fi
stop_player

harness_finish
