#!/bin/sh
# The SDL window on X servers of other depths: a private Xvfb for each, sound on SDL's dummy
# driver. Each case is a depth against what the player must do:
#   depth  expected
#   16     the picture, each colour the nearest that 5:6:5 bits hold, at 608 x 352 and stretched
#          to 1000 x 500; Escape ends it with status 0 and no output
#   30     the same at 10:10:10 bits (SDL has no window surface for it: painted through Xlib)
#   8      no black window: "Display error: 8-bit ... windows are not supported; ..." then
#          "Display open error!" (on standard output and in the message box), status 1
# (Depth 24 is screen_x11.sh's.) The screenshots are compared with sorvel-e2e-shot, which rounds
# the reference colours to the screenshot's channel widths.
# Usage: screen_depths.sh PLAYER HELPER_DIR   (HELPER_DIR holds sorvel-e2e-shot, sorvel-x11-tool)
set -u
player=$(realpath "$1") shot=$(realpath "$2")/sorvel-e2e-shot x11_tool=$(realpath "$2")/sorvel-x11-tool
. "$(dirname "$0")/../../support/harness.sh"
pid=""
harness_start pid
cd "$work" || exit 1
window_name=$(harness_title_regex) || exit 1
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
"$shot" stream one.sorvel || exit 1

fail() { # fail DEPTH WHY
  harness_fail "depth $1: $2"
  for f in player.out player.err; do [ -s "$f" ] && { echo "--- $f"; tail -5 "$f"; }; done
}

window() { xdotool search --pid "$pid" --name "$window_name" 2>/dev/null | head -n 1; }
has_window() { [ -n "$(window)" ]; }

size_is() { # size_is WINDOW W H
  [ "$(xwininfo -id "$1" | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w, h}')" = "$2 $3" ]
}

shot_matches() { xwd -silent -id "$1" >shot.xwd && "$shot" shot.xwd one.sorvel >shot.txt 2>&1; }

picture_at() { # picture_at WINDOW W H: the window reaches W x H and shows the frame stretched
  wait_for 30 size_is "$1" "$2" "$3" || { echo "  size is not $2 x $3"; return 1; }
  wait_for 30 shot_matches "$1" || { cat shot.txt; return 1; }
  echo "  $(head -1 shot.txt)"
}

ended_with() { # ended_with STATUS: the player ends within 30 s with STATUS
  wait_for 30 sh -c "! kill -0 $pid" || { echo "  still running"; return 1; }
  wait "$pid"
  status=$?
  pid=""
  [ "$status" = "$1" ] || { echo "  status $status"; return 1; }
}

# start DEPTH: an Xvfb of that depth, the player on it, its output in player.out.
start() {
  harness_xvfb "1600x1200x$1" "$work/xvfb.log" || return 1
  "$player" one.sorvel >player.out 2>player.err </dev/null &
  pid=$!
}

picture_case() { # picture_case DEPTH
  start "$1" || { fail "$1" "Xvfb did not start"; return; }
  if ! wait_for 30 has_window; then
    fail "$1" "no window"
  else
    w=$(window)
    if ! picture_at "$w" 608 352; then
      fail "$1" "picture at 608 x 352"
    elif ! { xdotool windowsize "$w" 1000 500 && picture_at "$w" 1000 500; }; then
      fail "$1" "picture at 1000 x 500"
    elif ! { xdotool windowfocus "$w" && xdotool key --window "$w" Escape && ended_with 0; }; then
      fail "$1" "Escape did not end it with status 0"
    elif [ -s player.out ]; then
      fail "$1" "printed $(cat player.out)"
    else
      harness_ok "depth $1: the picture in the nearest colours, Escape ends it"
    fi
  fi
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  pid=""
}

picture_case 16
picture_case 30

# Depth 8. With standard output in a file the player repeats its lines in a message box after
# its window has gone, and waits: a close request dismisses the box.
box() { xwininfo -root -tree 2>/dev/null | awk '$2 == "\"sorvel-player\":" {print $1; exit}'; }
has_box() { [ -n "$(box)" ]; }
start 8 || fail 8 "Xvfb did not start"
printf 'Display open error!\n' >tail.want
if ! wait_for 30 has_box; then
  fail 8 "no message box"
elif [ -n "$(xdotool search --pid "$pid" --name "$window_name" 2>/dev/null)" ]; then
  fail 8 "the player's window is still there"
elif ! { "$x11_tool" close "$(box)" && ended_with 1; }; then
  fail 8 "did not end with status 1 after the box"
elif ! head -n 1 player.out | grep -q '^Display error: 8-bit .* windows are not supported; '; then
  fail 8 "no reason given"
elif [ "$(wc -l <player.out)" -ne 2 ] || ! tail -n 1 player.out | cmp -s - tail.want; then
  fail 8 "not the two lines"
else
  harness_ok "depth 8: $(head -n 1 player.out)"
fi

harness_finish
