#!/bin/sh
# The player's keys in a real X server: a private Xvfb, SDL's x11 video driver, the sound through
# SDL's disk driver (in real time) to a capture file, the frame shown read from window dumps (the
# probe's stream draws its frame number). Space pauses and the picture holds while a second of
# sound (silence) is captured, the frames queued after the one shown unheard; Space goes on, the sound queued before the pause played after it,
# none lost to the stalled-device watchdog; paused again, Right moves by 63 frames and '.' by
# one; Space goes on;
# Right while playing moves by about 63 frames; m mutes what SDL is handed and unmutes; o shows the
# on-screen display, which goes about 1.5 s later; q ends with status 0. The capture file is written in blocks of 4 KiB (half a second): it tells what was
# played, not to the frame when.
# Usage: player_keys.sh PLAYER PROBE SHOT (sorvel-e2e-shot)
set -u
player=$(realpath "$1") probe=$(realpath "$2") shot=$(realpath "$3")
. "$(dirname "$0")/../../support/harness.sh"
pid=""
harness_start pid
cd "$work" || exit 1
window_name=$(harness_title_regex) || exit 1
rate=8000 # capture bytes a second

frame_now() { # the frame number in the window, -1 when none is shown
  xwd -id "$win" -silent 2>/dev/null | "$probe" frame /dev/stdin 2>/dev/null || echo -1
}

shows() { [ "$(frame_now)" = "$1" ]; }

shows_from() { [ "$(frame_now)" -ge "$1" ]; }

osd_shown() { # the on-screen display's panel along the window's bottom row
  xwd -id "$win" -silent >osd.xwd 2>/dev/null && "$shot" osd osd.xwd >/dev/null
}
osd_gone() { xwd -id "$win" -silent >osd.xwd 2>/dev/null && ! "$shot" osd osd.xwd >/dev/null; }

captured() { stat -c %s cap.raw 2>/dev/null || echo 0; }

# settled: the same frame is shown across 0.4 s, five frame periods, so a pause has taken; the
# capture file's size alone cannot tell, as it grows in half-second blocks that may land before
# the key is read.
settled() {
  a=$(frame_now)
  sleep 0.4
  [ "$a" -ge 0 ] && [ "$(frame_now)" = "$a" ]
}

# holds FRAME SECONDS: while SECONDS of sound are captured, the window keeps showing FRAME.
holds() {
  until_bytes=$(($(captured) + $2 * rate))
  while [ "$(captured)" -lt "$until_bytes" ]; do
    kill -0 "$pid" 2>/dev/null || { echo "  the player ended"; return 1; }
    shows "$1" || { echo "  shows frame $(frame_now), not $1"; return 1; }
    sleep 0.1
  done
}

key() { xdotool key --window "$win" "$@"; }

# last_samples N: the last N captured samples, one a line (the stream has none of silence, 128).
last_samples() { tail -c "$1" cap.raw | od -An -v -tu1 | tr -s ' ' '\n' | grep .; }
sounding() { ! last_samples 400 | grep -qx 128; }
silent() { ! last_samples 2000 | grep -vqx 128; }

harness_xvfb 800x600x24 "$work/xvfb.log" || { harness_fail "Xvfb did not start"; harness_finish; }
"$probe" make s.sorvel 250 || exit 1 # 20 s; the frame number shown is 8 bits

SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/cap.raw" \
  "$player" s.sorvel </dev/null >player.out 2>player.err &
pid=$!
if ! wait_for 30 sh -c 'xdotool search --pid "$1" --name "$2" >win.txt && test -s win.txt' sh \
  "$pid" "$window_name"; then
  harness_fail "no window"
  harness_finish
fi
win=$(head -1 win.txt)

c="Space pauses: the picture holds, the frames queued after it unheard"
# The frame shown once the pause has taken (a fifth of a second of sound later, and the picture
# still) stays while a second of sound (silence) is captured. The sound stops with the picture:
# what is heard ends before the frame shown (the picture leads its sound by two frames); a device
# that plays its queue out is no pause.
wait_for 30 shows_from 20 && key space
captured_from=$(captured)
wait_for 5 sh -c "[ \$(stat -c %s cap.raw) -ge $((captured_from + rate / 5)) ]"
wait_for 10 settled
held=$(frame_now)
heard_frames() {
  "$probe" check-heard cap.raw s.sorvel 0-249 | sed -n 's/.*: \([0-9]*\) of sound.*/\1/p' |
    awk '{ print int($1 / 640) }'
}
if [ "$held" -ge 20 ] && holds "$held" 1 && heard=$(heard_frames) && [ "$heard" -le "$held" ]; then
  harness_ok "$c (frame $held, sound heard to frame $heard)"
else
  harness_fail "$c (frame $held, sound heard to frame ${heard:-?})"
fi

# in_order: the sound captured so far is the stream's from its first frame on, nothing left out.
in_order() {
  out=$("$probe" check-heard cap.raw s.sorvel 0-249)
  of_sound=$(echo "$out" | sed -n 's/.*: \([0-9]*\) of sound.*/\1/p')
  [ "${out##* }" = "$of_sound" ] || { echo "  $out"; return 1; }
}

c="Space goes on: what was queued plays, nothing lost"
if key space && wait_for 5 shows_from $((held + 8)) && in_order; then
  harness_ok "$c"
else
  harness_fail "$c"
fi

c="paused again"
key space
captured_from=$(captured)
wait_for 5 sh -c "[ \$(stat -c %s cap.raw) -ge $((captured_from + rate / 5)) ]"
wait_for 10 settled
held=$(frame_now)
if [ "$held" -ge 0 ] && holds "$held" 1; then harness_ok "$c (frame $held)"; else harness_fail "$c"; fi

c="Right while paused moves by 63 frames"
if key Right && wait_for 5 shows $((held + 63)) && holds $((held + 63)) 1; then
  harness_ok "$c"
else
  harness_fail "$c (shows $(frame_now), not $((held + 63)))"
fi

c="'.' while paused steps to the next frame"
if key period && wait_for 5 shows $((held + 64)); then
  harness_ok "$c"
else
  harness_fail "$c (shows $(frame_now), not $((held + 64)))"
fi

c="Space goes on from the picture on screen"
if key space && wait_for 5 shows_from $((held + 70)); then
  harness_ok "$c"
else
  harness_fail "$c (shows $(frame_now))"
fi

# Playing, the picture moves on as the key is pressed: it lands 63 frames on from one of the
# frames shown around the press (a frame or two pass between the look and the key).
c="Right while playing moves by about 63 frames"
before=$(frame_now)
key Right
if wait_for 5 shows_from $((before + 60)) && after=$(frame_now) &&
  [ "$after" -le $((before + 63 + 8)) ]; then
  harness_ok "$c ($before to $after)"
else
  harness_fail "$c ($before to $(frame_now))"
fi

c="m mutes where the samples reach the device, and unmutes"
if ! wait_for 10 sounding; then
  harness_fail "$c (no sound before the key)"
elif ! { key m && wait_for 10 silent; }; then
  harness_fail "$c (not silent after m)"
elif ! { key m && wait_for 10 sounding; }; then
  harness_fail "$c (no sound after m again)"
else
  harness_ok "$c"
fi

c="o shows the on-screen display, and it goes"
if ! wait_for 10 osd_gone; then
  harness_fail "$c (shown before the key)"
elif ! { key o && wait_for 5 osd_shown; }; then
  harness_fail "$c (not shown after o)"
else
  # Shown for about 1.5 s of the player's time: at least a second as seen here.
  shown_at=$(date +%s%N)
  if ! wait_for 10 osd_gone; then
    harness_fail "$c (still shown)"
  elif shown_ms=$((($(date +%s%N) - shown_at) / 1000000)) && [ "$shown_ms" -ge 1000 ]; then
    harness_ok "$c (gone after $shown_ms ms)"
  else
    harness_fail "$c (gone after $shown_ms ms)"
  fi
fi

c="q ends playback with status 0, printing nothing"
key q
if wait_for 10 sh -c "! kill -0 $pid"; then
  wait "$pid"
  status=$?
  pid=""
  if [ "$status" = 0 ] && [ ! -s player.out ]; then
    harness_ok "$c"
  else
    harness_fail "$c (status $status, printed $(cat player.out))"
  fi
else
  harness_fail "$c (still running)"
fi

harness_finish
