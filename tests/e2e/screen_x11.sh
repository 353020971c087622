#!/bin/sh
# The SDL window in a real X server: our own Xvfb (2560 x 1600, no window manager), SDL's x11
# video driver, sound on SDL's dummy driver. Title, size and centring; the picture pixel for pixel
# at three window sizes; Escape (also with another key right behind it), Alt+F4 and a close
# request; the keys in last_key; the screen saver; no display.
# Usage: screen_x11.sh PLAYER HELPER_DIR   (HELPER_DIR holds sorvel-e2e-shot, sorvel-x11-tool
#                                           and sorvel-screen-driver)
set -u
player=$1
shot=$2/sorvel-e2e-shot
x11_tool=$2/sorvel-x11-tool
driver=$2/sorvel-screen-driver
work=$(mktemp -d)
. "$(dirname "$0")/../../support/harness.sh"
window_name=$(harness_title_regex)

cleanup() {
  for f in "$work"/*.pid; do
    [ -s "$f" ] && kill "$(cat "$f")" 2>/dev/null
  done
  exec 4>&- 2>/dev/null
  for p in $harness_xvfb_pids; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

check() { # check NAME COMMAND...: one case, passed when COMMAND succeeds
  name=$1
  shift
  if "$@"; then harness_ok "$name"; else harness_fail "$name"; fi
}

start() { # start NAME INPUT PROGRAM ARGS...: runs in the background; NAME.pid/.out/.status
  name=$1 input=$2
  shift 2
  (
    sh -c 'echo $$ >"$0.pid"; exec "$@"' "$work/$name" "$@" <"$input" >"$work/$name.out" \
      2>"$work/$name.err"
    echo $? >"$work/$name.status"
  ) 4>&- &
  wait_for 10 test -s "$work/$name.pid"
}

ended_with() { # ended_with NAME STATUS: the program ends within 30 s with STATUS
  wait_for 30 test -s "$work/$1.status" || { echo "  $1 did not end"; return 1; }
  [ "$(cat "$work/$1.status")" = "$2" ] || { echo "  $1 ended with $(cat "$work/$1.status")"; return 1; }
}

window_of() { # window_of NAME: prints the window of that program, found by its title
  xdotool search --pid "$(cat "$work/$1.pid")" --name "$window_name" 2>/dev/null | head -n 1
}

has_window() { [ -n "$(window_of "$1")" ]; }

geometry() { # geometry WINDOW: "x y width height" of the client area on the screen
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}'
}

shot_matches() { # shot_matches WINDOW: a screenshot shows the test frame at the window's size
  xwd -silent -id "$1" >"$work/shot.xwd" && "$shot" "$work/shot.xwd" "$work/one.sorvel"
}

size_is() { # size_is WINDOW W H
  [ "$(geometry "$1" | cut -d' ' -f3-)" = "$2 $3" ]
}

picture_at() { # picture_at WINDOW W H: the window reaches W x H and shows the frame stretched
  wait_for 30 size_is "$1" "$2" "$3" || { echo "  size is not $2 x $3"; return 1; }
  wait_for 30 shot_matches "$1" || { shot_matches "$1"; return 1; }
}

has_focus() { [ "$(xdotool getwindowfocus)" = "$1" ]; }

focus() { # focus WINDOW: gives it the keyboard (no window manager does it here)
  xdotool windowfocus "$1" && wait_for 10 has_focus "$1"
}

saver_is() { [ "$("$x11_tool" saver)" = "$1" ]; }

ends_with() { # ends_with FILE TEXT: the file's last lines are TEXT
  [ "$(tail -c ${#2} "$1" && echo .)" = "$2." ]
}

# The X server, with its display number from -displayfd.
if ! harness_xvfb 2560x1600x24 "$work/xvfb.log"; then
  harness_fail "Xvfb did not start"
  cat "$work/xvfb.log"
  harness_finish
fi
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
# Without a session bus SDL inhibits the screen saver through the X server, where we can see it.
unset DBUS_SESSION_BUS_ADDRESS
"$x11_tool" saver 0
"$shot" stream "$work/one.sorvel" || exit 1
nl='
'

# The player's window: title, client size, centred; the picture at 608 x 352, doubled, odd.
start play /dev/null "$player" "$work/one.sorvel"
check "the window appears" wait_for 30 has_window play
w=$(window_of play)
# The one literal of the title among the tests: the build's SORVEL_TITLE must still be this text.
check "exact title" test "$(xdotool getwindowname "$w")" = '-= [Sorvel by Kalvex] - player v0.99 =-'
read -r sw sh_ <<EOF
$(xwininfo -root | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w, h}')
EOF
check "client 608 x 352, centred on the ${sw} x ${sh_} screen" \
  test "$(geometry "$w")" = "$(((sw - 608) / 2)) $(((sh_ - 352) / 2)) 608 352"
check "picture at 608 x 352, pixel for pixel" picture_at "$w" 608 352
xdotool windowsize "$w" 1216 704
check "picture at 1216 x 704, nearest source pixels" picture_at "$w" 1216 704
xdotool windowsize "$w" 1000 500
check "picture at 1000 x 500, nearest source pixels" picture_at "$w" 1000 500
focus "$w" && xdotool key Escape
check "an Escape tap ends playback with status 0" ended_with play 0
check "... printing nothing" test ! -s "$work/play.out"

# Escape with another key 10 ms behind it, often within one message pump: Escape still counts.
for i in 1 2 3; do
  start "esc$i" /dev/null "$player" "$work/one.sorvel"
  wait_for 30 has_window "esc$i" && focus "$(window_of "esc$i")" && xdotool key --delay 10 Escape a
  check "Escape then A within 10 ms ends playback with status 0 ($i of 3)" ended_with "esc$i" 0
  kill "$(cat "$work/esc$i.pid")" 2>/dev/null # one that missed the Escape
done

# A close request to the player, and Alt+F4 (which no window manager takes here).
start close /dev/null "$player" "$work/one.sorvel"
wait_for 30 has_window close && "$x11_tool" close "$(window_of close)"
check "WM_DELETE_WINDOW ends the player with status 0" ended_with close 0
start altf4 /dev/null "$player" "$work/one.sorvel"
wait_for 30 has_window altf4 && focus "$(window_of altf4)" && xdotool key alt+F4
check "Alt+F4 ends the player with status 0" ended_with altf4 0

# A close request keeps what was printed before it: the driver's "open" is still in stdio's buffer.
start flush /dev/null "$driver"
wait_for 30 has_window flush && "$x11_tool" close "$(window_of flush)"
check "a close request ends with status 0" ended_with flush 0
check "... and flushes standard output" test "$(cat "$work/flush.out")" = "open"

# Keys, each step waiting for the driver's line-by-line report of last_key.
mkfifo "$work/keys.in"
exec 4<>"$work/keys.in"
# SDL leaves the screen saver alone when told to allow it; the screen inhibits it all the same.
start keys "$work/keys.in" env SDL_VIDEO_ALLOW_SCREENSAVER=1 "$driver" --keys
wait_for 30 has_window keys
k=$(window_of keys)
focus "$k"
xdotool key a
check "a tap is seen, then released" wait_for 20 ends_with "$work/keys.out" "key 65${nl}key -1$nl"
xdotool key F10 alt+b c
check "F10 and Alt+B leave last_key alone; C counts" \
  wait_for 20 ends_with "$work/keys.out" "key 65${nl}key -1${nl}key 67${nl}key -1$nl"
xdotool keydown d
check "a held key keeps its code" wait_for 20 ends_with "$work/keys.out" "key -1${nl}key 68$nl"
xdotool keydown e keyup d
check "releasing any key gives -1, even with another held" \
  wait_for 20 ends_with "$work/keys.out" "key 68${nl}key 69${nl}key -1$nl"
xdotool keyup e key Left
check "arrow key" wait_for 20 ends_with "$work/keys.out" "key -1${nl}key 37${nl}key -1$nl"

# The screen saver, on after one idle second when nothing inhibits it: off while the window is
# open (watched for three seconds without input), on again once the screen is closed.
"$x11_tool" saver 1
saver_stays_off() {
  limit=$(($(date +%s) + 3))
  while [ "$(date +%s)" -lt "$limit" ]; do
    saver_is off || return 1
    sleep 0.2
  done
}
check "screen saver inhibited while the window is open" saver_stays_off
xdotool key Escape
check "Escape reaches last_key; the driver closes the screen" \
  wait_for 20 ends_with "$work/keys.out" "key 27${nl}closed$nl"
check "screen saver released at close" wait_for 30 saver_is on
exec 4>&-
check "... the driver then ends with status 0" ended_with keys 0
"$x11_tool" saver 0

# No display: the player says so and ends with status 1, whether x11 was asked for or SDL was
# left to pick a driver (it would fall back to an invisible offscreen one).
printf 'Display open error!\n' >"$work/no-display.want"
no_display() { # no_display ENV...: runs the player without DISPLAY under ENV
  env -u DISPLAY "$@" timeout 30 "$player" "$work/one.sorvel" >"$work/no-display.out" 2>/dev/null
  status=$?
  cmp -s "$work/no-display.out" "$work/no-display.want" && [ "$status" = 1 ]
}
check "no display, x11 asked for: message and status 1" no_display SDL_VIDEODRIVER=x11
# SDL's console driver would open a real display where a graphics card is free to take.
if ls /dev/dri/card* >/dev/null 2>&1; then
  echo "skip: no display, no driver asked for (a graphics card is present)"
else
  check "no display, no driver asked for: message and status 1" no_display -u SDL_VIDEODRIVER \
    -u WAYLAND_DISPLAY
fi

harness_finish
