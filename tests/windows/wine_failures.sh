#!/bin/sh
# The Windows player under Wine when a device is missing. No sound server: the wave output's line,
# then the player's, exit status 1, and no window left behind; started without a console (Wine
# gives none to a program started from no terminal), the same lines appear in a message box, which
# the player waits on until it is closed; with no file from cmd's console, the line there and no
# Open dialog. No display (a
# new wineserver without DISPLAY): the window cannot be created, "Display open error!", exit
# status 1, and no box can be shown: the player ends by itself.
here=$(dirname "$0")
. "$here/wine_env.sh"
wine_env_start nosound
stream="$work/one.sorvel"
"$DEMOGEN" --frames 1 "$stream" || fail "demogen"

wintool() { wine "$WINBUILD/tests/windows/sorvel-wintool.exe" "$@"; }

# run_player WANT_OUTPUT WANT_STATUS [box]: runs the player to its end and checks output and
# status; with "box", first waits for the message box, checks its text and closes it.
run_player() {
  wine "$WINBUILD/sorvel-player.exe" "$stream" >"$work/out.bin" 2>"$work/err.txt" &
  player_pid=$!
  bg_pids="$bg_pids $player_pid"
  if [ "${3:-}" = box ]; then
    wait_for 60 wintool info sorvel-player || fail "no message box"
    ! wintool info "$title" >/dev/null || fail "the window is still there with the box"
    kill -0 "$player_pid" 2>/dev/null || fail "the player did not wait for the box"
    wintool text sorvel-player >"$work/box.bin" || fail "the box has no text"
    tr -d '\r' <"$work/box.bin" >"$work/box.txt"
    printf "$1" >"$work/box.want"
    cmp -s "$work/box.txt" "$work/box.want" || { od -c "$work/box.txt"; fail "box text"; }
    wintool close sorvel-player || fail "closing the box"
  fi
  wait_for 60 sh -c "! kill -0 $player_pid" || fail "the player did not end"
  wait "$player_pid"
  status=$?
  tr -d '\r' <"$work/out.bin" >"$work/out.txt"
  printf "$1" >"$work/want.txt"
  cmp -s "$work/out.txt" "$work/want.txt" || { od -c "$work/out.txt"; fail "output"; }
  [ "$status" -eq "$2" ] || fail "exit status $status, want $2"
}

run_player "MMSYSTEM ERROR: Can't open wave out device.\nAudio open error!\n" 1 box
! wintool info "$title" >/dev/null || fail "the window is still there"
! wintool info sorvel-player >/dev/null || fail "the box is still there"
harness_ok "no sound server: both lines, also in a box that the player waits on, status 1, no window"

# On a console (a pseudo-terminal from script): started from cmd, the console is shared and the
# lines are read there, so no box, whatever standard output is; a console of the player's own, as
# Explorer makes one, closes with the player, so the box comes up.
on_console() { # on_console COMMAND: runs it on a pseudo-terminal in the background
  script -qec "$1" /dev/null >"$work/console.out" 2>&1 </dev/null &
  console_pid=$!
  bg_pids="$bg_pids $console_pid"
}
on_console "wine cmd /c \"$WINBUILD/sorvel-player.exe\" \"$stream\""
wait_for 60 sh -c "! kill -0 $console_pid" || fail "started from cmd: the player did not end"
! wintool info sorvel-player >/dev/null || fail "started from cmd: a box"
# Wine's console writes one character at a time between control sequences and moves the cursor
# for a space: compare without either.
sed 's/\x1b\[[?0-9;]*[A-Za-z]//g' "$work/console.out" | tr -d ' \r' | grep -q '^Audioopenerror!$' ||
  fail "started from cmd: no line on the console"
harness_ok "started from cmd on a console: the lines there, no box"
# With no file from that console: the line there, and no Open dialog (which is for a start from
# no terminal, the Start menu's); a dialog would keep the player from ending.
on_console "wine cmd /c \"$WINBUILD/sorvel-player.exe\""
wait_for 60 sh -c "! kill -0 $console_pid" || fail "no file from cmd: the player did not end"
sed 's/\x1b\[[?0-9;]*[A-Za-z]//g' "$work/console.out" | tr -d ' \r' | grep -q '^Filenamerequied!$' ||
  fail "no file from cmd: no line on the console"
harness_ok "no file, started from cmd: \"Filename requied!\" there, no dialog"
# Output redirected to a file from that shared console is read there later: no box either.
redirected=$(winepath -w "$work/redirected.txt" | tr -d '\r')
on_console "wine cmd /c \"$WINBUILD/sorvel-player.exe\" \"$stream\" '>' '$redirected'"
wait_for 60 sh -c "! kill -0 $console_pid" || fail "redirected from cmd: the player did not end"
! wintool info sorvel-player >/dev/null || fail "redirected from cmd: a box"
tr -d '\r' <"$work/redirected.txt" | grep -qx 'Audio open error!' ||
  fail "redirected from cmd: no line in the file"
harness_ok "redirected to a file from cmd's console: the lines in the file, no box"
on_console "wine \"$WINBUILD/sorvel-player.exe\" \"$stream\""
wait_for 60 wintool info sorvel-player || fail "own console: no message box"
kill -0 "$console_pid" 2>/dev/null || fail "own console: the player did not wait for the box"
wintool close sorvel-player || fail "closing the box"
wait_for 60 sh -c "! kill -0 $console_pid" || fail "own console: the player did not end"
harness_ok "a console of its own: the box"

# Wine keeps its display for a wineserver's life: end this one before going without.
wineserver -k
wineserver -w
(
  unset DISPLAY
  run_player "Display open error!\n" 1
) || exit 1
harness_ok "no display: Display open error!, status 1"
harness_finish
