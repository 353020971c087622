#!/bin/sh
# The Windows player's sound under Wine: a recording of the null sink's monitor holds the
# stream's samples bit-exactly and in order across the loop, at 12.5 frames (640 samples) a
# second within 1 %, measured on the wall clock over 20 s of sound.
# Wine's own feeder thread sometimes comes late for a moment even on a quiet machine, and the gap
# is filled in (with 128 or 0). Such fill is stepped over, but a long one slows the pace, so the
# measurement is made up to three times with a fresh player; every attempt's outcome is printed.
here=$(dirname "$0")
. "$here/wine_env.sh"
wine_env_start sound
stream="$work/tune.sorvel"
# 25 frames: the recording crosses the loop several times.
"$DEMOGEN" --frames 25 "$stream" || fail "demogen"
"$E2E_SAMPLES" "$stream" "$work/want.raw" || fail "decoding the stream"
rec="$work/rec.raw"

size() { stat -c %s "$rec"; }
now() { date +%s.%N; }
started() { "$E2E_MATCH" "$rec" "$work/want.raw" >/dev/null; }
missed() {
  echo "attempt $attempt: $*"
  return 1
}

# attempt: plays, records and checks once; 0 when the sound and its pace are right. A failure to
# start or stop the player ends the test at once, since that is no passing hiccup.
attempt() {
  parec -d "$sink_monitor" --format=u8 --rate=8000 --channels=1 --raw --latency-msec=10 >"$rec" &
  parec_pid=$!
  bg_pids="$bg_pids $parec_pid"
  wine "$WINBUILD/sorvel-player.exe" "$stream" >"$work/out.txt" 2>&1 &
  player_pid=$!
  bg_pids="$bg_pids $player_pid"

  wait_for 60 started || fail "the stream's first frame never reached the sink"
  # Let the start settle, then measure the bytes arriving over 20 s of sound.
  s0=$(size)
  wait_for 30 sh -c "[ \$(stat -c %s '$rec') -ge $((s0 + 8000)) ]" || fail "the sound stopped"
  t1=$(now) s1=$(size)
  wait_for 60 sh -c "[ \$(stat -c %s '$rec') -ge $((s1 + 160000)) ]" || fail "the sound stopped"
  t2=$(now) s2=$(size)

  wine "$WINBUILD/tests/windows/sorvel-wintool.exe" close "$title" || fail "closing the window"
  wait_for 30 sh -c "! kill -0 $player_pid" || fail "the player did not end"
  kill "$parec_pid" 2>/dev/null
  wait "$parec_pid" 2>/dev/null

  # Every sample of the player's other than fill values must be there, exact and in order; the
  # pace counts the stream's samples, not the fill.
  "$E2E_MATCH" --fill "$rec" "$work/want.raw" "$s1" "$s2" >"$work/match.txt"
  set -- $(tail -1 "$work/match.txt")
  start=$2 matched=$4
  [ $((start + matched)) -ge "$s2" ] ||
    missed "the recording leaves the stream at byte $((start + matched)), before $s2" || return 1
  played=$(awk '$1 == "played" { print $2 }' "$work/match.txt")
  rate=$(echo "$played $t1 $t2" | awk '{ printf "%.4f", $1 / 640 / ($3 - $2) }')
  echo "attempt $attempt: $((s2 - start)) recorded samples follow the stream exactly"
  echo "attempt $attempt: $rate frames/s: $played stream samples in" \
    "$(echo "$t1 $t2" | awk '{ printf "%.3f", $2 - $1 }') s"
  echo "$rate" | awk '{ exit !($1 >= 12.375 && $1 <= 12.625) }' ||
    missed "$rate frames/s is not 12.5 +-1 %"
}

for attempt in 1 2 3; do
  attempt && exit 0
done
fail "no attempt played the stream exactly at 12.5 frames/s"
