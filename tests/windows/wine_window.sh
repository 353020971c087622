#!/bin/sh
# The Windows player's window under Wine: exact title, 608 x 352 client area, centred by the
# Win32 geometry; a screenshot shows the first frame of a one-frame stream in the exact palette
# colours, also after the window is resized to twice its size and to a size that is not a whole
# multiple; O shows the on-screen display; an Escape tap ends playback with status 0; a posted
# WM_CLOSE and Alt+F4 end the process with status 0, and (a probe with the player's window and
# sound) after the close hook has stopped the sound; started through the file type, Escape
# without a click ends it; started with no file and no console, the Open dialog plays the stream
# chosen, and cancelled it says the file name is missing; centring on a screen narrower than the
# window rounds down; F and a double-click put it in full screen on the monitor and back, Escape
# ending it there with 0.
here=$(dirname "$0")
. "$here/wine_env.sh"
wine_env_start sound
window_name=$(harness_title_regex) || fail "no title"
wintool="$WINBUILD/tests/windows/sorvel-wintool.exe"
stream="$work/one.sorvel"
"$DEMOGEN" --test --frames 1 "$stream" || fail "demogen"

# start_player: runs the player on the stream in the background and waits for its window.
start_player() {
  wine "$WINBUILD/sorvel-player.exe" "$stream" >"$work/out.txt" 2>&1 &
  player_pid=$!
  bg_pids="$bg_pids $player_pid"
  wait_for 60 wine "$wintool" info "$title" || fail "no window titled '$title'"
  wait_for 30 xdotool search --name "$window_name" || fail "no X window for the title"
  xid=$(xdotool search --name "$window_name" | head -1)
}

# info KEY: the numbers after KEY in the wintool's report.
info() { wine "$wintool" info "$title" | tr -d '\r' | sed -n "s/^$1 //p"; }

# shot_matches W H [--near]: the X window of the client area shows the frame stretched to W x H.
# (The window alone: a dump of the whole screen mixes the visuals of Wine's other windows.)
shot_matches() {
  xwd -id "$xid" -silent >"$work/shot.xwd" || return 1
  # shellcheck disable=SC2086
  "$E2E_SHOT" ${3:-} "$work/shot.xwd" "$stream" 0 0 "$1" "$2"
}

# ends_with STATUS: waits for the player to end and checks its status and silent output.
ends_with() {
  wait_for 30 sh -c "! kill -0 $player_pid" || fail "the player did not end"
  wait "$player_pid"
  status=$?
  [ "$status" -eq "$1" ] || fail "exit status $status, want $1"
  [ ! -s "$work/out.txt" ] || { od -c "$work/out.txt"; fail "unexpected output"; }
  wait_for 30 sh -c "! wine '$wintool' info '$title'" || fail "the window is still there"
}

start_player
[ "$(info title)" = "$title" ] || fail "title '$(info title)'"
[ "$(info client)" = "608 352" ] || fail "client area $(info client), want 608 352"
set -- $(info window) $(info screen)
left=$1 top=$2 outer_w=$3 outer_h=$4 screen_w=$5 screen_h=$6
[ "$left" -eq $(( (screen_w - outer_w) >> 1 )) ] && [ "$top" -eq $(( (screen_h - outer_h) >> 1 )) ] ||
  fail "window at $left,$top size ${outer_w}x$outer_h is not centred on ${screen_w}x$screen_h"
origin=$(info origin)
harness_ok "title, client 608x352, window ${outer_w}x$outer_h at $left,$top on ${screen_w}x$screen_h"
# The X window that shows the client area has the same size and place.
geometry=$(xwininfo -id "$xid" | sed -n 's/^ *-geometry //p')
[ "$geometry" = "608x352+$(echo "$origin" | tr ' ' '+')" ] || fail "X window geometry $geometry"

wait_for 30 shot_matches 608 352 || { shot_matches 608 352; fail "picture at 608x352"; }
harness_ok "picture at 608x352 in the exact palette colours"

# The player scales with the portable scaler, so twice the size and 5/4 (where each fat pixel's
# five rows are shared between the colour sets) show exactly the scaler's source pixels.
for size in "1216 704" "760 440"; do
  set -- $size
  xdotool windowsize "$xid" "$1" "$2"
  wait_for 30 sh -c "[ \"\$(wine '$wintool' info '$title' | tr -d '\\r' | sed -n 's/^client //p')\" = '$1 $2' ]" ||
    fail "the client area did not become $1x$2"
  wait_for 30 shot_matches "$@" || { shot_matches "$@"; fail "picture at $1x$2"; }
  harness_ok "picture stretched to $1x$2 by the scaler's rows and nearest columns"
done

# O shows the on-screen display: its panel along the bottom of the client area.
osd_shown() {
  xwd -id "$xid" -silent >"$work/osd.xwd" && "$E2E_SHOT" osd "$work/osd.xwd" >/dev/null
}
xdotool windowfocus --sync "$xid" || fail "focus"
xdotool key o
wait_for 10 osd_shown || fail "no on-screen display after o"
harness_ok "o shows the on-screen display"

xdotool windowfocus --sync "$xid" || fail "focus"
xdotool key Escape
ends_with 0
harness_ok "an Escape tap ends playback with status 0"

# Full screen: F makes the window a borderless popup whose client area is the screen, showing the
# picture in its shape with black around it; F again gives back the frame, the size and the place;
# a double-click goes back to full screen, where Escape still ends playback with status 0.
start_player
windowed="$(info window)"
full_screen_is() { [ "$(info client)" = "$screen_w $screen_h" ] && [ "$(info overlapped)" = 0 ]; }
windowed_again() { [ "$(info window)" = "$windowed" ] && [ "$(info overlapped)" = 1 ]; }
full_screen_shown() {
  fs_xid=$(xdotool search --name "$window_name" | head -1) &&
    xwd -id "$fs_xid" -silent >"$work/full.xwd" && "$E2E_SHOT" --full-screen "$work/full.xwd" "$stream"
}
xdotool windowfocus --sync "$xid" || fail "focus"
xdotool key f
wait_for 30 full_screen_is || fail "F: client $(info client), overlapped $(info overlapped), want the screen ${screen_w}x$screen_h"
wait_for 30 full_screen_shown || { full_screen_shown; fail "F: full screen picture"; }
harness_ok "F: the client area becomes the screen, the picture in its shape, black around it"
xdotool key f
wait_for 30 windowed_again ||
  fail "F again: window $(info window), want $windowed"
harness_ok "F again: the frame, the size and the place come back"
xid=$(xdotool search --name "$window_name" | head -1)
xdotool mousemove --window "$xid" 100 100 click --repeat 2 --delay 60 1
wait_for 30 full_screen_is || fail "double-click: client $(info client), want ${screen_w}x$screen_h"
xdotool key Escape
ends_with 0
harness_ok "a double-click: full screen again, where Escape ends playback with status 0"

start_player
wine "$wintool" close "$title" || fail "posting WM_CLOSE"
ends_with 0
harness_ok "WM_CLOSE ends the process with status 0"

# Alt+F4 goes the system-key way, through the default handling to WM_CLOSE.
start_player
xdotool windowfocus --sync "$xid" || fail "focus"
xdotool key alt+F4
ends_with 0
harness_ok "Alt+F4 ends the process with status 0"

# The close box calls the close hook, which stops the sound, before the process ends: a process that
# ended with its sound still playing died of SIGSEGV (status 139) now and then under Wine, while
# the sound driver's exit code freed what a playing stream's thread still used. The probe's hook
# says when it ran, so a close box that skips it fails every time, not only when the race is lost.
wine "$WINBUILD/tests/windows/sorvel-close-probe.exe" >"$work/probe.txt" 2>&1
status=$?
[ "$status" -eq 0 ] || { cat "$work/probe.txt"; fail "close probe: exit status $status, want 0"; }
[ "$(tr -d '\r' <"$work/probe.txt")" = "$(printf 'closing\nsound stopped')" ] ||
  { od -c "$work/probe.txt"; fail "close probe: the close hook did not stop the sound first"; }
harness_ok "the close box stops the sound through the close hook, then ends with status 0"

# Started as Explorer starts it, through the file type (a console of its own, which Windows
# would show over the picture): Escape, sent to whatever has the keyboard, without a click, ends
# the player.
player_win=$(winepath -w "$WINBUILD/sorvel-player.exe") || fail "winepath"
wine reg add 'HKCR\.sorvel' /ve /d sorvel.stream /f >/dev/null 2>&1 &&
  wine reg add 'HKCR\sorvel.stream\shell\open\command' /ve /d "\"$player_win\" \"%1\"" /f \
    >/dev/null 2>&1 || fail "registering the file type"
cp "$stream" "$WINEPREFIX/drive_c/typed.sorvel"
timeout 120 wine start 'C:\typed.sorvel' >"$work/start.log" 2>&1 || fail "start"
wait_for 60 wine "$wintool" info "$title" || fail "start on a .sorvel file: no window"
escape_ends() {
  xdotool key Escape
  wait_for 5 sh -c "! wine '$wintool' info '$title'"
}
wait_for 30 escape_ends || {
  xdotool getmouselocation # where the keys went: the window under the pointer has them
  fail "started through the file type: Escape did not reach the player"
}
harness_ok "started through the file type, Escape without a click ends it"

# Started with no file and no console (the Start menu's entry): the Open dialog asks for a stream,
# and the one chosen plays; a cancelled dialog ends it with the usual line, in a box.
dialog="Open a stream"
timeout 120 wine start "$player_win" >"$work/start.log" 2>&1 || fail "start with no file"
wait_for 60 wine "$wintool" info "$dialog" || fail "no file: no Open dialog"
choose() { # types the stream's name into the dialog, as a person would, and opens it
  dialog_xid=$(xdotool search --name "^$dialog\$" | head -1)
  [ -n "$dialog_xid" ] && xdotool windowfocus --sync "$dialog_xid" &&
    xdotool key ctrl+a && xdotool type --delay 20 'C:\typed.sorvel' && xdotool key Return &&
    wait_for 5 wine "$wintool" info "$title"
}
wait_for 30 choose || fail "no file: the stream chosen in the dialog did not play"
wait_for 30 escape_ends || fail "no file: Escape did not end the stream chosen"
harness_ok "with no file the Open dialog asks for a stream, and the one chosen plays"
timeout 120 wine start "$player_win" >"$work/start.log" 2>&1 || fail "start with no file"
wait_for 60 wine "$wintool" info "$dialog" || fail "no file: no Open dialog"
wine "$wintool" close "$dialog" || fail "cancelling the dialog"
box_says() { # the box, once its text is there, says that the file name is missing
  wine "$wintool" text sorvel-player | tr -d '\r' >"$work/box.txt" &&
    [ "$(cat "$work/box.txt")" = "Filename requied!" ]
}
wait_for 30 box_says ||
  { cat "$work/box.txt"; fail "cancelled: no box saying that the file name is missing"; }
wine "$wintool" close sorvel-player || fail "closing the box"
harness_ok "a cancelled Open dialog ends with \"Filename requied!\" in a box"

# On a screen 5 pixels narrower than the window the centring shift rounds down: its left edge
# lies at -3 (halving toward zero would give -2).
wineserver -k
wineserver -w
xvfb_start "$((outer_w - 5))x$((outer_h + 21))"
start_player
set -- $(info window)
[ "$1" -eq -3 ] && [ "$2" -eq 10 ] || fail "window at $1,$2 on a $((outer_w - 5)) x $((outer_h + 21)) screen, want -3,10"
wine "$WINBUILD/tests/windows/sorvel-wintool.exe" close "$title" || fail "posting WM_CLOSE"
ends_with 0
harness_ok "on a screen narrower than the window it starts at -3,10"
harness_finish
