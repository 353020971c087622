#!/bin/sh
# The player's message box on a private Xvfb. With standard output going to a file the run's lines
# also appear in a box titled "sorvel-player" after the window has gone; the player waits for it
# to be dismissed (here by a close request) and then ends with its status, the file holding the
# same bytes as without a box. On a terminal, with only a display-less video driver asked for, or
# without a display, no box: the player ends by itself. (The box's text is checked by the unit
# tests through the test platform; X11 draws it where no tool can read it.)
# Usage: message_box.sh PLAYER HELPER_DIR   (HELPER_DIR holds sorvel-x11-tool)
set -u
player=$1
x11_tool=$2/sorvel-x11-tool
work=$(mktemp -d)
. "$(dirname "$0")/../../support/harness.sh"
trap 'harness_cleanup $(cat "$work"/*.pid 2>/dev/null)' EXIT
trap 'exit 1' INT TERM

if ! harness_xvfb 1024x768x24 "$work/xvfb.log"; then
  harness_fail "Xvfb did not start"
  harness_finish
fi
export SDL_VIDEODRIVER=x11
unset WAYLAND_DISPLAY
printf 'not a stream, but it opens\n' >"$work/s.sorvel"
nl='
'

start() { # start NAME ENV...: the player in the background, its output in NAME.out
  name=$1
  shift
  (
    env "$@" sh -c 'echo $$ >"$0.pid"; exec "$1" "$2"' "$work/$name" "$player" "$player_arg" \
      >"$work/$name.out" 2>"$work/$name.err" </dev/null
    echo $? >"$work/$name.status"
  ) &
}

# SDL's box names itself in UTF-8 only, which xdotool's search does not read; xwininfo does.
box() { xwininfo -root -tree 2>/dev/null | awk '$2 == "\"sorvel-player\":" {print $1; exit}'; }
has_box() { [ -n "$(box)" ]; }
player_window() { [ -n "$(xdotool search --name "$(harness_title_regex)" 2>/dev/null)" ]; }
ended() { test -s "$work/$1.status"; }

# boxed NAME WANT_OUTPUT ENV...: the box appears while the player waits, without its window; a
# close request dismisses it; then status 1 and exactly WANT_OUTPUT.
boxed() {
  name=$1 want=$2
  shift 2
  start "$name" "$@"
  wait_for 30 has_box || { echo "  no box"; return 1; }
  ! player_window || { echo "  the player's window is still there"; return 1; }
  ! ended "$name" || { echo "  the player did not wait for the box"; return 1; }
  "$x11_tool" close "$(box)" || return 1
  wait_for 30 ended "$name" || { echo "  the player did not end after the box"; return 1; }
  [ "$(cat "$work/$name.status")" = 1 ] || { echo "  status $(cat "$work/$name.status")"; return 1; }
  printf '%s' "$want" >"$work/$name.want"
  cmp -s "$work/$name.out" "$work/$name.want" || { od -c "$work/$name.out" | head; return 1; }
}

# unboxed NAME ENV...: the player ends by itself with status 1 and no box was shown.
unboxed() {
  name=$1
  shift
  start "$name" "$@"
  if ! wait_for 30 ended "$name"; then
    echo "  the player did not end (a box?)"
    has_box && "$x11_tool" close "$(box)" # later cases start without it
    wait_for 30 ended "$name"
    return 1
  fi
  ! has_box || { echo "  a box is there"; return 1; }
  [ "$(cat "$work/$name.status")" = 1 ] || { echo "  status $(cat "$work/$name.status")"; return 1; }
}

check() { # check NAME COMMAND...
  label=$1
  shift
  if "$@"; then harness_ok "$label"; else harness_fail "$label"; fi
}

player_arg=-x
check "no file name: the box, then status 1" boxed no-name "Filename requied!$nl"
player_arg=$work/s.sorvel
check "no sound: the window goes, the box shows both lines" boxed no-sound \
  "MMSYSTEM ERROR: Can't open wave out device.${nl}Audio open error!$nl" \
  SDL_AUDIODRIVER=no-such-driver
check "only the dummy video driver asked for: no box" unboxed dummy SDL_VIDEODRIVER=dummy \
  SDL_AUDIODRIVER=no-such-driver
check "no display: no box" unboxed no-display -u DISPLAY SDL_AUDIODRIVER=no-such-driver

# On a terminal (a pseudo-terminal from script) the lines are read there: no box.
on_terminal() {
  SDL_AUDIODRIVER=no-such-driver timeout 30 script -qec "\"$player\" \"$work/s.sorvel\"" \
    /dev/null >"$work/tty.out" 2>&1 </dev/null
  status=$?
  ! has_box && [ "$status" = 1 ] && grep -q 'Audio open error!' "$work/tty.out"
}
check "standard output on a terminal: no box" on_terminal

harness_finish
