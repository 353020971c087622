#!/bin/sh
# The player's window on X11 beyond its keys: a private Xvfb of 1600 x 1000 without a window
# manager, SDL's x11 video driver, no sound device (SDL's dummy driver). The window opens at the
# desktop's scale (Xft.dpi from the X resources, GDK_SCALE), capped to the screen; F, F11,
# Alt+Enter and a double-click put it in full screen and back (the picture in its shape, centred,
# black around it, checked on a screenshot of the whole screen; its size and place given back),
# Escape ends playback in full screen with 0; a file dropped on it (our own XDND drag source)
# replaces the stream, and a PNG is refused with its name while the stream plays on.
# Usage: player_window.sh PLAYER HELPER_DIR   (HELPER_DIR holds sorvel-e2e-shot, sorvel-x11-tool
# and sorvel-wave-probe)
set -u
player=$(realpath "$1") helpers=$(realpath "$2")
shot=$helpers/sorvel-e2e-shot x11_tool=$helpers/sorvel-x11-tool probe=$helpers/sorvel-wave-probe
. "$(dirname "$0")/../../support/harness.sh"
pid=""
harness_start pid
cd "$work" || exit 1
window_name=$(harness_title_regex) || exit 1

harness_xvfb 1600x1000x24 "$work/xvfb.log" || { harness_fail "Xvfb did not start"; harness_finish; }
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
"$shot" stream one.sorvel || exit 1
"$probe" make s.sorvel 250 || exit 1 # 20 s; the frame number shown is 8 bits
printf '\211PNG\r\n\032\n\0\0\0\rIHDR' >holiday.png

# start FILE: the player on FILE, its window in $win; fails when none comes.
start() {
  "$player" "$1" </dev/null >player.out 2>player.err &
  pid=$!
  wait_for 30 sh -c 'xdotool search --pid "$1" --name "$2" >win.txt && test -s win.txt' sh \
    "$pid" "$window_name" || return 1
  win=$(head -1 win.txt)
}

# ends STATUS: the player ends by itself within 10 s with STATUS.
ends() {
  wait_for 10 sh -c "! kill -0 $pid" || return 1
  wait "$pid"
  status=$?
  pid=""
  [ "$status" = "$1" ]
}

stop() { [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; pid=""; }

geometry() { # geometry WINDOW: "x y width height" of the client area on the screen
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}'
}
geometry_is() { [ "$(geometry "$win")" = "$1" ]; }

key() { xdotool key --window "$win" "$@"; }
double_click() { xdotool mousemove --window "$win" 100 100 click --repeat 2 --delay 60 1; }

full_screen_shown() { # the whole screen shows the picture in its shape, black around it
  xwd -root -silent >root.xwd && "$shot" --full-screen root.xwd one.sorvel
}

frame_now() { # the frame number in the window, -1 when none is shown
  xwd -id "$win" -silent 2>/dev/null | "$probe" frame /dev/stdin 2>/dev/null || echo -1
}
shows_from() { [ "$(frame_now)" -ge "$1" ]; }
shows_below() { f=$(frame_now) && [ "$f" -ge 0 ] && [ "$f" -lt "$1" ]; }

# The desktop's scale: the window opens at it, centred, within the screen.
for c in "Xft.dpi 192, 1216x704 centred:192 148 1216 704:" \
  "GDK_SCALE 3, capped to the screen:0 37 1600 926:3"; do
  what=${c%%:*} rest=${c#*:} want=${rest%%:*} gdk=${rest##*:}
  echo "Xft.dpi: 192" | xrdb -merge
  if [ -n "$gdk" ]; then export GDK_SCALE="$gdk"; else unset GDK_SCALE; fi
  if start one.sorvel && wait_for 10 geometry_is "$want" &&
    wait_for 10 sh -c "xwd -id $win -silent >w.xwd && '$shot' w.xwd one.sorvel"; then
    harness_ok "at the desktop's scale: $what"
  else
    harness_fail "at the desktop's scale: $what (geometry $(geometry "$win"), not $want)"
  fi
  stop
done
unset GDK_SCALE
xrdb -remove

c="without a desktop scale the window opens at 608x352, centred"
windowed="496 324 608 352"
if start one.sorvel && wait_for 10 geometry_is "$windowed"; then
  harness_ok "$c"
else
  harness_fail "$c (geometry $(geometry "$win"))"
fi

# Full screen on and off by each of its keys and the double-click, in turns.
on=1
for how in f F11 alt+Return double-click; do
  if [ "$how" = double-click ]; then double_click; else key "$how"; fi
  if [ $on = 1 ]; then
    c="$how: full screen covers the screen, the picture in its shape and black around it"
    if wait_for 10 geometry_is "0 0 1600 1000" && wait_for 10 full_screen_shown; then
      harness_ok "$c"
    else
      harness_fail "$c (geometry $(geometry "$win"))"
      full_screen_shown
    fi
    on=0
  else
    c="$how: back to the window's size and place"
    if wait_for 10 geometry_is "$windowed"; then
      harness_ok "$c"
    else
      harness_fail "$c (geometry $(geometry "$win"))"
    fi
    on=1
  fi
done

c="Escape ends playback in full screen, with 0"
double_click
if wait_for 10 geometry_is "0 0 1600 1000" && key Escape && ends 0; then
  harness_ok "$c"
else
  harness_fail "$c"
fi
stop

# Dropped files: a PNG is refused and the stream plays on; a stream plays from its first frame.
c="a dropped PNG is refused with its name, the stream playing on"
start s.sorvel && wait_for 30 shows_from 40
before=$(frame_now)
line="$work/holiday.png: this looks like a PNG picture, not a stream; sorvel-encode makes streams from pictures and videos"
if "$x11_tool" drop "$win" "$work/holiday.png" && wait_for 5 grep -qxF "$line" player.err &&
  wait_for 5 shows_from $((before + 5)); then
  harness_ok "$c"
else
  harness_fail "$c (from frame $before to $(frame_now); $(cat player.err))"
fi
c="a dropped stream plays from its first frame"
before=$(frame_now)
if "$x11_tool" drop "$win" "$work/s.sorvel" && wait_for 5 shows_below 20 &&
  wait_for 5 shows_from 5; then
  harness_ok "$c (from frame $before)"
else
  harness_fail "$c (from frame $before to $(frame_now))"
fi
c="q then ends with 0"
if key q && ends 0; then harness_ok "$c"; else harness_fail "$c"; fi

harness_finish
