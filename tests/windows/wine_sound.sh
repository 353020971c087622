#!/bin/sh
# The Windows player's sound under Wine: a recording of the null sink's monitor holds the
# stream's samples bit-exactly and in order across the loop, at 12.5 frames (640 samples) a
# second within 1 %, measured on the wall clock over 20 s of sound.
here=$(dirname "$0")
. "$here/wine_env.sh"
wine_env_start sound
title="-= [Sorvel by Kalvex] - player v0.99 =-"
stream="$work/tune.sorvel"
# 25 frames: the recording crosses the loop several times.
"$DEMOGEN" --frames 25 "$stream" || fail "demogen"
"$E2E_SAMPLES" "$stream" "$work/want.raw" || fail "decoding the stream"

rec="$work/rec.raw"
parec -d "$sink_monitor" --format=u8 --rate=8000 --channels=1 --raw --latency-msec=10 >"$rec" &
bg_pids="$bg_pids $!"
wine "$WINBUILD/sorvel-player.exe" "$stream" >"$work/out.txt" 2>&1 &
player_pid=$!
bg_pids="$bg_pids $player_pid"

size() { stat -c %s "$rec"; }
now() { date +%s.%N; }
started() { "$E2E_MATCH" "$rec" "$work/want.raw" >/dev/null; }
wait_for 60 started || fail "the stream's first frame never reached the sink"
# Let the start settle, then measure the bytes arriving over 20 s of sound.
s0=$(size)
wait_for 30 sh -c "[ \$(stat -c %s '$rec') -ge $((s0 + 8000)) ]" || fail "the sound stopped"
t1=$(now) s1=$(size)
wait_for 60 sh -c "[ \$(stat -c %s '$rec') -ge $((s1 + 160000)) ]" || fail "the sound stopped"
t2=$(now) s2=$(size)

wine "$WINBUILD/tests/windows/sorvel-wintool.exe" close "$title" || fail "closing the window"
wait_for 30 sh -c "! kill -0 $player_pid" || fail "the player did not end"

# When the machine is busy, Wine's feeder thread can come late and the sound server fills in
# silence; the player's samples must all be there all the same, exact and in order.
"$E2E_MATCH" --gaps "$rec" "$work/want.raw" >"$work/match.txt"
sed 's/^gap \([0-9]*\) \([0-9]*\)/silence inserted at byte \1: \2 samples/' "$work/match.txt"
set -- $(tail -1 "$work/match.txt")
start=$2 matched=$4
[ $((start + matched)) -ge "$s2" ] ||
  fail "the recording leaves the stream at byte $((start + matched)), before $s2"
inserted=$(awk -v a="$s1" -v b="$s2" '$1 == "gap" && $2 >= a && $2 < b { n += $3 } END { print n + 0 }' \
  "$work/match.txt")
rate=$(echo "$s1 $s2 $inserted $t1 $t2" | awk '{ printf "%.4f", ($2 - $1 - $3) / 640 / ($5 - $4) }')
echo "ok: $((s2 - start)) recorded samples follow the stream exactly"
echo "$rate frames/s: $((s2 - s1 - inserted)) stream samples in $(echo "$t1 $t2" | awk '{ printf "%.3f", $2 - $1 }') s"
echo "$rate" | awk '{ exit !($1 >= 12.375 && $1 <= 12.625) }' || fail "$rate frames/s is not 12.5 +-1 %"
