#!/bin/sh
# The player's message box on a private Xvfb: shown when the player was started without a terminal
# (no controlling terminal, no standard stream on one), never for output redirected from a
# terminal. Every case starts the player in a session of its own, so that the result does not
# depend on how the test was started: under setsid (no controlling terminal) or under script (a
# pseudo-terminal that is its controlling terminal).
#
#   case                                          started as                    box
#   no file name; no sound                        setsid, streams to files      yes: the run's lines, the
#                                                                               player waits for it, then
#                                                                               status 1, output as without
#   only the dummy video driver; no display       setsid, streams to files      no
#   output to a pipe whose reader waits for its   setsid, output to a pipe      yes; the player killed, the
#   end                                                                         reader meets the end (the
#                                                                               box's helper holds no pipe)
#   output on the terminal                        script                        no
#   output redirected in a terminal               script, "> log"               no
#   every stream redirected in a terminal         script, "</dev/null >log 2>&1"  no: the terminal is still
#                                                                               its controlling one
# (The box's text is checked by the unit tests through the test platform; X11 draws it where no
# tool can read it.)
# Usage: message_box.sh PLAYER HELPER_DIR   (HELPER_DIR holds sorvel-x11-tool)
set -u
player=$1
x11_tool=$2/sorvel-x11-tool
work=$(mktemp -d)
. "$(dirname "$0")/../../support/harness.sh"
# Each player leads a process group of its own (setsid, script), which the box's helper shares:
# the cleanup ends the groups.
cleanup() {
  for p in $(cat "$work"/*.pid 2>/dev/null); do kill -KILL "-$p" 2>/dev/null; done
  harness_cleanup $(cat "$work"/*.pid 2>/dev/null)
}
trap cleanup EXIT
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

# start NAME ENV...: the player in the background in a new session without a controlling
# terminal, its output in NAME.out
start() {
  name=$1
  shift
  (
    setsid -w env "$@" sh -c 'echo $$ >"$0.pid"; exec "$1" "$2"' "$work/$name" "$player" \
      "$player_arg" >"$work/$name.out" 2>"$work/$name.err" </dev/null
    echo $? >"$work/$name.status"
  ) &
}

# SDL's box names itself in UTF-8 only, which xdotool's search does not read; xwininfo does.
box() { xwininfo -root -tree 2>/dev/null | awk '$2 == "\"sorvel-player\":" {print $1; exit}'; }
has_box() { [ -n "$(box)" ]; }
no_box() { ! has_box; }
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

# The box's helper (SDL forks one for its X11 box) must not keep the player's output open: a
# script that reads the player's output meets its end once the player has gone, box or not.
pipe_ends() {
  (
    setsid -w sh -c 'echo $$ >"$0"; exec "$1" -x' "$work/pipe.pid" "$player" </dev/null \
      2>"$work/pipe.err" | cat >"$work/pipe.out"
    echo done >"$work/pipe.done"
  ) 2>/dev/null & # without the shell's word that the player was killed
  wait_for 30 has_box || { echo "  no box"; return 1; }
  kill -KILL "$(cat "$work/pipe.pid")"
  ended=0
  wait_for 30 test -s "$work/pipe.done" || ended=1
  kill -KILL "-$(cat "$work/pipe.pid")" 2>/dev/null # the box's helper
  wait_for 30 no_box # later cases start without it
  [ "$ended" = 0 ] || { echo "  the reader still waits after the player was killed"; return 1; }
  [ "$(cat "$work/pipe.out")" = "Filename requied!" ] || { od -c "$work/pipe.out"; return 1; }
}
check "output to a pipe: the box, and its helper holds no pipe once the player is killed" \
  pipe_ends

# on_terminal NAME COMMAND: the player run by sh -c COMMAND on a pseudo-terminal (script), its
# controlling terminal; its terminal output in NAME.tty. No box: it ends by itself with status 1.
on_terminal() {
  name=$1
  (
    SDL_AUDIODRIVER=no-such-driver script -qec "echo \$\$ >'$work/$name.pid'; exec $2" /dev/null \
      >"$work/$name.tty" 2>&1 </dev/null
    echo $? >"$work/$name.status"
  ) &
  if ! wait_for 30 ended "$name"; then
    echo "  the player did not end (a box?)"
    has_box && "$x11_tool" close "$(box)"
    wait_for 30 ended "$name"
    return 1
  fi
  ! has_box || { echo "  a box is there"; return 1; }
  [ "$(cat "$work/$name.status")" = 1 ] || { echo "  status $(cat "$work/$name.status")"; return 1; }
}
q_player="'$player' '$work/s.sorvel'"
terminal_lines() { on_terminal tty "$q_player" && grep -q 'Audio open error!' "$work/tty.tty"; }
check "standard output on a terminal: no box" terminal_lines
redirected() {
  on_terminal redirected "$q_player >'$work/redirected.out'" &&
    grep -q 'Audio open error!' "$work/redirected.out"
}
check "output redirected in a terminal: no box" redirected
all_redirected() {
  on_terminal all "$q_player </dev/null >'$work/all.out' 2>&1" &&
    grep -q 'Audio open error!' "$work/all.out"
}
check "every stream redirected in a terminal (its controlling terminal stays): no box" \
  all_redirected

harness_finish
