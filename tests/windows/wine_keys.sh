#!/bin/sh
# The Windows player's keys under Wine, its sound recorded from the null sink's monitor and the
# frame shown read from dumps of the window (the numbered stream's frames show their number):
#   Space pauses: the picture holds and the monitor records silence, the sound of the frames
#     queued after the one shown unheard; Space goes on with the next frame, every sample queued
#     before the pause heard after it, in order;
#   paused, Right moves by 63 frames and Left back by 63; playing, Right moves by about 63;
#   m silences the sound while the pictures go on, and m again brings it back;
#   q ends playback with status 0, printing nothing;
#   a PNG picture given as the stream is refused with its name, in the message box too (no
#     console), and status 1.
here=$(dirname "$0")
. "$here/wine_env.sh"
: "${WAVE_PROBE:?}"
wine_env_start sound
window_name=$(harness_title_regex) || fail "no title"
stream="$work/s.sorvel"
"$WAVE_PROBE" make "$stream" 250 || fail "making the stream" # 20 s; the number shown is 8 bits
"$E2E_SAMPLES" "$stream" "$work/want.raw" || fail "decoding the stream"
rec="$work/rec.raw"
rate=8000 # recorded bytes a second

parec -d "$sink_monitor" --format=u8 --rate=$rate --channels=1 --raw --latency-msec=10 >"$rec" &
bg_pids="$bg_pids $!"
wine "$WINBUILD/sorvel-player.exe" "$stream" >"$work/out.txt" 2>&1 &
player_pid=$!
bg_pids="$bg_pids $player_pid"
wait_for 60 sh -c 'xdotool search --name "$1" >"$2" && test -s "$2"' sh "$window_name" \
  "$work/win.txt" || fail "no window"
xid=$(head -1 "$work/win.txt")
xdotool windowfocus --sync "$xid" || fail "focus"

frame_now() { # the frame number in the window, -1 when none is shown
  xwd -id "$xid" -silent 2>/dev/null | "$WAVE_PROBE" frame /dev/stdin 2>/dev/null || echo -1
}
shows() { [ "$(frame_now)" = "$1" ]; }
shows_from() { [ "$(frame_now)" -ge "$1" ]; }
recorded() { stat -c %s "$rec"; }
# recorded_past BYTES: more than BYTES have been recorded.
recorded_past() { [ "$(recorded)" -gt "$1" ]; }
key() { xdotool key "$@"; }

# The samples recorded from byte FROM for COUNT bytes, one a line.
samples() { tail -c +"$(($1 + 1))" "$rec" | head -c "$2" | od -An -v -tu1 | tr -s ' ' '\n' | grep .; }
# Silence is 128; Wine fills with 0 or 128 where its feeder comes late. The stream has no 128.
silent_from() { ! samples "$1" "$2" | grep -vqx 128; }
sounding() { ! samples $(($(recorded) - 400)) 400 | grep -qx 128; }

# holds FRAME SECONDS: while SECONDS of sound are recorded the window shows FRAME, and that
# sound is silence.
holds() {
  from=$(recorded)
  until_bytes=$((from + $2 * rate))
  while [ "$(recorded)" -lt "$until_bytes" ]; do
    kill -0 "$player_pid" 2>/dev/null || { echo "  the player ended"; return 1; }
    shows "$1" || { echo "  shows frame $(frame_now), not $1"; return 1; }
    sleep 0.1
  done
  silent_from "$from" $((until_bytes - from)) || { echo "  sound while paused"; return 1; }
}

# settled: the same frame is shown across 0.4 s, five frame periods: under load the key may be
# read later than the recording shows.
settled() {
  a=$(frame_now)
  sleep 0.4
  [ "$a" -ge 0 ] && [ "$(frame_now)" = "$a" ]
}

# pause: Space, then the frame that holds once the pause has reached the monitor (half a second
# of recording later) and the picture is still, in $held.
pause() {
  key space
  mark=$(recorded)
  wait_for 10 recorded_past $((mark + rate / 2)) || return 1
  wait_for 10 settled || return 1
  held=$(frame_now)
}

# in_order: every sample recorded so far, fill and silence left out, is the stream's from its
# first frame on.
in_order() {
  size=$(recorded)
  "$E2E_MATCH" --fill "$rec" "$work/want.raw" 0 "$size" >"$work/match.txt" || return 1
  set -- $(tail -1 "$work/match.txt")
  [ $(($2 + $4)) -ge "$size" ] || { echo "  the recording leaves the stream at $(($2 + $4)) of $size"; return 1; }
}

# heard_frames: how many frames of the stream's sound have been heard so far.
heard_frames() {
  "$E2E_MATCH" --fill "$rec" "$work/want.raw" 0 "$(recorded)" | awk '$1 == "played" { print int($2 / 640) }'
}

# The sound stops with the picture: the frames queued after the one shown (the picture leads its
# sound by two) are not heard while paused; a device that plays them out is no pause.
c="Space pauses: the picture holds, the sound is silent"
wait_for 60 shows_from 20 || fail "$c: the pictures do not move on (frame $(frame_now))"
if pause && [ "$held" -ge 20 ] && holds "$held" 1 && heard=$(heard_frames) && [ "$heard" -le "$held" ]; then
  harness_ok "$c (frame $held, sound heard to frame $heard)"
else
  harness_fail "$c (frame $held, sound heard to frame ${heard:-?})"
fi

# The first picture after the resume is the next frame: the window is dumped again and again
# until it changes (for at most 10 s); under load a dump may take longer than a frame, so a frame
# or two may pass unseen.
c="Space goes on with the next frame, every queued sample heard in order"
key space
first=$held give_up=$(($(date +%s) + 10))
while [ "$first" = "$held" ] && [ "$(date +%s)" -lt "$give_up" ]; do first=$(frame_now); done
if [ "$first" -gt "$held" ] && [ "$first" -le $((held + 3)) ] &&
  wait_for 10 shows_from $((held + 8)) && in_order; then
  harness_ok "$c ($held to $first)"
else
  harness_fail "$c ($held to $first)"
fi

c="paused, Right moves by 63 frames and Left back by 63"
if pause && holds "$held" 1 && key Right && wait_for 10 shows $((held + 63)) &&
  holds $((held + 63)) 1 && key Left && wait_for 10 shows "$held"; then
  harness_ok "$c ($held, $((held + 63)), $held)"
else
  harness_fail "$c (from $held, shows $(frame_now))"
fi

# Playing, the picture lands 63 frames on from one of those shown around the press.
c="playing, Right moves by about 63 frames"
key space
wait_for 10 shows_from $((held + 5))
before=$(frame_now)
key Right
if wait_for 10 shows_from $((before + 60)) && after=$(frame_now) &&
  [ "$after" -le $((before + 63 + 8)) ]; then
  harness_ok "$c ($before to $after)"
else
  harness_fail "$c ($before to $(frame_now))"
fi

c="m silences the sound while the pictures go on, m again brings it back"
if ! wait_for 10 sounding; then
  harness_fail "$c (no sound before the key)"
else
  key m
  mark=$(recorded)
  wait_for 10 recorded_past $((mark + rate / 2))
  muted_from=$(recorded) muted_frame=$(frame_now)
  wait_for 10 recorded_past $((muted_from + rate))
  if ! silent_from "$muted_from" "$rate"; then
    harness_fail "$c (sound after m)"
  elif ! [ "$(frame_now)" -ge $((muted_frame + 5)) ]; then
    harness_fail "$c (the pictures stopped: $muted_frame, then $(frame_now))"
  elif ! { key m && wait_for 10 sounding; }; then
    harness_fail "$c (no sound after m again)"
  else
    harness_ok "$c"
  fi
fi

c="q ends playback with status 0, printing nothing"
key q
if wait_for 30 sh -c "! kill -0 $player_pid"; then
  wait "$player_pid"
  status=$?
  if [ "$status" = 0 ] && [ ! -s "$work/out.txt" ]; then
    harness_ok "$c"
  else
    harness_fail "$c (status $status, printed $(cat "$work/out.txt"))"
  fi
else
  harness_fail "$c (still running)"
fi

# A PNG picture's signature and header, then bytes enough for a frame.
c="a PNG picture is refused with its name, in a box too, and status 1"
{ printf '\211PNG\r\n\032\n\0\0\0\rIHDR'; head -c 5658 /dev/zero; } >"$work/holiday.png"
line="holiday.png: this looks like a PNG picture, not a stream; sorvel-encode makes streams from pictures and videos"
wintool() { wine "$WINBUILD/tests/windows/sorvel-wintool.exe" "$@"; }
(cd "$work" && exec wine "$WINBUILD/sorvel-player.exe" holiday.png) >"$work/out.txt" 2>&1 &
player_pid=$!
bg_pids="$bg_pids $player_pid"
box_says() {
  wintool text sorvel-player | tr -d '\r' >"$work/box.txt" && [ "$(cat "$work/box.txt")" = "$line" ]
}
if ! wait_for 60 box_says; then
  harness_fail "$c (box: $(cat "$work/box.txt"))"
elif wintool info "$title" >/dev/null; then
  harness_fail "$c (a window opened)"
else
  wintool close sorvel-player
  wait_for 30 sh -c "! kill -0 $player_pid"
  wait "$player_pid"
  status=$?
  if [ "$status" = 1 ] && [ "$(tr -d '\r' <"$work/out.txt")" = "$line" ]; then
    harness_ok "$c"
  else
    harness_fail "$c (status $status, printed $(cat "$work/out.txt"))"
  fi
fi
harness_finish
