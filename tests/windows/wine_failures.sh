#!/bin/sh
# The Windows player under Wine when a device is missing. No sound server: the wave output's line,
# then the player's, exit status 1, and no window left behind. No display (a new wineserver without
# DISPLAY): the window cannot be created, "Display open error!", exit status 1.
here=$(dirname "$0")
. "$here/wine_env.sh"
wine_env_start nosound
stream="$work/one.sorvel"
"$DEMOGEN" --frames 1 "$stream" || fail "demogen"

# run_player WANT_OUTPUT WANT_STATUS: runs the player to its end and checks output and status.
run_player() {
  wine "$WINBUILD/sorvel-player.exe" "$stream" >"$work/out.bin" 2>"$work/err.txt" &
  player_pid=$!
  bg_pids="$bg_pids $player_pid"
  wait_for 60 sh -c "! kill -0 $player_pid" || fail "the player did not end"
  wait "$player_pid"
  status=$?
  tr -d '\r' <"$work/out.bin" >"$work/out.txt"
  printf "$1" >"$work/want.txt"
  cmp -s "$work/out.txt" "$work/want.txt" || { od -c "$work/out.txt"; fail "output"; }
  [ "$status" -eq "$2" ] || fail "exit status $status, want $2"
}

run_player "MMSYSTEM ERROR: Can't open wave out device.\nAudio open error!\n" 1
! wine "$WINBUILD/tests/windows/sorvel-wintool.exe" info "$title" >/dev/null ||
  fail "the window is still there"
echo "ok: no sound server: both lines, status 1, no window"

# Wine keeps its display for a wineserver's life: end this one before going without.
wineserver -k
wineserver -w
(
  unset DISPLAY
  run_player "Display open error!\n" 1
) || exit 1
echo "ok: no display: Display open error!, status 1"
