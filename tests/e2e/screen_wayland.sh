#!/bin/sh
# The SDL window on a Wayland desktop: a private headless sway (harness_desktop.sh) as an
# unprivileged user, sound on SDL's dummy driver. The sway tree gives the window's title, app_id,
# place, focus and idle inhibition; grim takes the screenshots, retaken until the picture settles;
# wtype sends the keys once the tree shows the window focused.
#   native Wayland: title and app_id, the picture stretched exactly when tiled, floating at
#     608 x 352 and resized, the screen saver held off, Escape and a close request end it with 0
#   full screen: F puts the native window in full screen over the output, the picture in its shape
#     and black around it; F again gives it back; Escape ends it there with 0
#   no SDL_VIDEODRIVER: native Wayland all the same
#   XWayland: title, the picture stretched exactly, Escape ends it with 0
#   an output of scale 2: the window keeps its logical 608 x 352 and shows the picture at its
#     physical 1216 x 704, every pixel sharp; at 500 x 300 the picture is scaled to 1000 x 600
#     physical pixels, not to 500 x 300 and then doubled
#   the keys on native Wayland, on the numbered stream (its pictures show their frame numbers):
#     Space pauses and the picture holds, Right while paused moves by 63 frames, Space goes on,
#     q ends it with 0
# Usage: screen_wayland.sh PLAYER HELPER_DIR   (HELPER_DIR holds sorvel-e2e-shot and
#   sorvel-wave-probe)
set -u
player=$(realpath "$1") shot=$(realpath "$2/sorvel-e2e-shot") probe=$(realpath "$2/sorvel-wave-probe")
title=${SORVEL_TITLE:?the window title, given to the tests by CMake}
. "$(dirname "$0")/../../support/harness.sh"
. "$(dirname "$0")/../../support/harness_desktop.sh"
stop_players() {
  for f in "$work"/*.pid; do [ -s "$f" ] && kill -KILL "$(cat "$f")" 2>/dev/null; done
}
harness_on_exit=stop_players
harness_start
harness_sway "$work/sway.log" || { harness_fail "sway did not start"; cat "$work/sway.log"; harness_finish; }
cp "$player" "$pub/sorvel-player" && "$shot" stream "$pub/one.sorvel" &&
  "$probe" make "$pub/numbered.sorvel" 250 && chmod a+r "$pub/one.sorvel" "$pub/numbered.sorvel" ||
  exit 1

check() { # check NAME COMMAND...: one case, passed when COMMAND succeeds
  name=$1
  shift
  if "$@"; then harness_ok "$name"; else harness_fail "$name"; fi
}

start() { # start NAME VAR=VALUE...: the player as the user on $stream; NAME.pid/.out/.err/.status
  name=$1
  shift
  (
    user_words=$(harness_user_command)
    # shellcheck disable=SC2086
    $user_words env "$@" "$pub/sorvel-player" "$stream" >"$work/$name.out" \
      2>"$work/$name.err" </dev/null &
    echo $! >"$work/$name.pid"
    wait $!
    echo $? >"$work/$name.status"
  ) &
  wait_for 10 test -s "$work/$name.pid"
  pid=$(cat "$work/$name.pid")
}

ended_with() { # ended_with NAME STATUS: the program ends within 30 s with STATUS
  wait_for 30 test -s "$work/$1.status" || { echo "  $1 did not end"; return 1; }
  [ "$(cat "$work/$1.status")" = "$2" ] || {
    echo "  $1 ended with $(cat "$work/$1.status")"
    sed 's/^/  /' "$work/$1.out" "$work/$1.err"
    return 1
  }
}

view_is() { harness_sway_view_is "$pid" "$1"; }
has_view() { harness_sway_view "$pid" >/dev/null; }

# The window's client area in layout coordinates: "x,y wxh", as grim -g takes it.
area() {
  harness_sway_view "$pid" |
    jq -r '"\(.rect.x + .window_rect.x),\(.rect.y + .window_rect.y) \(.window_rect.width)x\(.window_rect.height)"'
}

shot_matches() { # shot_matches W H: the client area, in physical pixels W x H, shows the frame
  a=$(area) || return 1
  harness_as_user grim -g "$a" -t ppm - >"$work/shot.ppm" 2>"$work/grim.err" || return 1
  [ "$(head -c 20 "$work/shot.ppm" | sed -n 2p)" = "$1 $2" ] &&
    "$shot" "$work/shot.ppm" "$pub/one.sorvel" >"$work/shot.txt" 2>&1
}

picture_at() { # picture_at W H [PW PH]: logical size W x H, the picture stretched over PW x PH
  wait_for 30 view_is ".window_rect.width == $1 and .window_rect.height == $2" ||
    { echo "  size is not $1 x $2: $(area)"; return 1; }
  wait_for 30 shot_matches "${3:-$1}" "${4:-$2}" || {
    echo "  area $(area): $(sed -n 2p "$work/shot.ppm" 2>/dev/null | head -c 20)"
    cat "$work/shot.txt" "$work/grim.err" 2>/dev/null | sed 's/^/  /'
    return 1
  }
}

tiled_picture() { # the picture over the whole tiled client area
  set -- $(harness_sway_view "$pid" | jq -r '"\(.window_rect.width) \(.window_rect.height)"')
  [ "${1:-0}" -gt 608 ] && picture_at "$1" "$2"
}

floating_at() { # floating_at W H: floats the window at W x H, without border or title
  swaymsg "[pid=$pid] floating enable, border none, resize set width $1 px height $2 px" >/dev/null
}

escape() { # Escape, once sway has given the window the keyboard
  # The seat has no keyboard until wtype makes one; the player takes it up at its next event pump,
  # and a key sent before then is lost. So wtype waits before its key, longer on each try.
  wait_for 30 view_is .focused || return 1
  for delay in 250 1000 3000; do
    harness_as_user wtype -s "$delay" -k Escape
    wait_for 5 test -s "$work/$name.status" && return 0
  done
}

stream="$pub/one.sorvel"

# Native Wayland.
start wayland SDL_VIDEODRIVER=wayland SDL_AUDIODRIVER=dummy
check "Wayland: the window appears" wait_for 30 has_view
check "... with the exact title" view_is ".name == \"$title\""
check "... app_id sorvel-player, xdg_shell" view_is '.app_id == "sorvel-player" and .shell == "xdg_shell"'
check "... the picture stretched over the tiled window" tiled_picture
check "... the screen saver held off (idle inhibited)" view_is '.inhibit_idle == true'
floating_at 608 352
check "... floating at 608 x 352, pixel for pixel" picture_at 608 352
floating_at 1000 500
check "... resized to 1000 x 500, nearest source pixels" picture_at 1000 500
escape
check "... Escape ends it with status 0" ended_with wayland 0
check "... printing nothing" test ! -s "$work/wayland.out"

start close SDL_VIDEODRIVER=wayland SDL_AUDIODRIVER=dummy
wait_for 30 has_view && swaymsg "[pid=$pid] kill" >/dev/null
check "Wayland: a close request (swaymsg kill) ends it with status 0" ended_with close 0

# Full screen on native Wayland: F asks sway for it, the picture in its shape over the whole
# output with black around it; F again gives the tiled window back; Escape ends it in full screen.
key_until() { # key_until KEY CONDITION: KEY, again until the view meets CONDITION (see escape)
  wait_for 30 view_is .focused || return 1
  for delay in 250 1000 3000; do
    harness_as_user wtype -s "$delay" -k "$1"
    wait_for 5 view_is "$2" && return 0
  done
  return 1
}
full_screen_shown() { # the whole output shows the picture in its shape, black around it
  harness_as_user grim -t ppm - >"$work/full.ppm" 2>"$work/grim.err" &&
    "$shot" --full-screen "$work/full.ppm" "$pub/one.sorvel" >"$work/shot.txt" 2>&1
}
start full SDL_VIDEODRIVER=wayland SDL_AUDIODRIVER=dummy
check "Wayland, full screen: the window appears" wait_for 30 has_view
check "... F: full screen over the output" key_until f \
  '.fullscreen_mode == 1 and .rect.width == 1280 and .rect.height == 800'
check "... the picture in its shape, black around it" wait_for 30 full_screen_shown
check "... F again: tiled again" key_until f '.fullscreen_mode == 0'
check "... F once more" key_until f '.fullscreen_mode == 1'
name=full
escape
check "... Escape ends it in full screen with status 0" ended_with full 0


start default -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy
check "No SDL_VIDEODRIVER: the window appears" wait_for 30 has_view
check "... native Wayland (xdg_shell)" view_is '.shell == "xdg_shell"'
escape
check "... Escape ends it with status 0" ended_with default 0

# The same player through XWayland.
start xwayland SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
check "XWayland: the window appears" wait_for 30 has_view
check "... with the exact title, through XWayland" \
  view_is ".name == \"$title\" and .shell == \"xwayland\""
check "... the picture stretched over the tiled window" tiled_picture
escape
check "... Escape ends it with status 0" ended_with xwayland 0

# The keys on native Wayland, the window floating at 608 x 352 (a small screenshot).
frame_now() { # the frame number in the window, -1 when none is shown
  a=$(area) && harness_as_user grim -g "$a" -t ppm - 2>/dev/null | "$probe" frame /dev/stdin ||
    echo -1
}
shows() { [ "$(frame_now)" = "$1" ]; }
shows_from() { [ "$(frame_now)" -ge "$1" ]; }
# still: the same frame over 0.4 s (five frame times): the pictures do not move on.
still() {
  s=$(frame_now)
  sleep 0.4
  [ "$s" -ge 0 ] && [ "$(frame_now)" = "$s" ]
}
# holds FRAME SECONDS: the window shows FRAME at every look for SECONDS.
holds() {
  [ "$1" -ge 0 ] || return 1
  end=$(($(date +%s%N) + $2 * 1000000000))
  while [ "$(date +%s%N)" -lt "$end" ]; do
    shows "$1" || { echo "  shows frame $(frame_now), not $1"; return 1; }
  done
}
# press KEY CONDITION...: wtype's KEY once the window has the keyboard, sent again after a longer
# wait before it (as for Escape above) until CONDITION holds within 5 s.
press() {
  k=$1
  shift
  wait_for 30 view_is .focused || return 1
  for delay in 250 1000 3000; do
    harness_as_user wtype -s "$delay" -k "$k"
    wait_for 5 "$@" && return 0
  done
  return 1
}
stream="$pub/numbered.sorvel"
start keys SDL_VIDEODRIVER=wayland SDL_AUDIODRIVER=dummy
wait_for 30 has_view && floating_at 608 352 && wait_for 30 view_is ".window_rect.width == 608"
wait_for 30 shows_from 20
check "Wayland keys: Space pauses" press space still
held=$(frame_now)
check "... the picture holds (frame $held)" holds "$held" 1
check "... Right while paused moves by 63 frames" press Right shows $((held + 63))
check "... Space goes on" press space shows_from $((held + 70))
q_ends() { press q test -s "$work/keys.status" && ended_with keys 0; }
check "... q ends it with status 0" q_ends
stream="$pub/one.sorvel"

# HiDPI: an output of scale 2, 1920 x 1200 pixels (960 x 600 logical).
swaymsg output HEADLESS-1 resolution 1920x1200 scale 2 >/dev/null
start scale2 SDL_VIDEODRIVER=wayland SDL_AUDIODRIVER=dummy
check "scale 2: the window appears" wait_for 30 has_view
floating_at 608 352
check "... 608 x 352 logical, the picture sharp at 1216 x 704 pixels" picture_at 608 352 1216 704
floating_at 500 300
check "... 500 x 300 logical, the picture scaled to 1000 x 600 pixels" picture_at 500 300 1000 600
escape
check "... Escape ends it with status 0" ended_with scale2 0

harness_finish
