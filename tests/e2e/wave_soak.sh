#!/bin/sh
# Soak: the player (built with AddressSanitizer) plays FRAMES frames through SDL's disk driver at
# its fastest, into a pipe whose reader checks every byte of sound. Peak resident memory over the
# last tenth of the frames must stay within 1 MiB of the first tenth; Escape ends it with status 0,
# no memory error and no leak in the player's own code.
# Usage: wave_soak.sh PLAYER PROBE [FRAMES]   (FRAMES defaults to 100000)
set -u
player=$(realpath "$1") probe=$(realpath "$2") frames=${3:-100000}
. "$(dirname "$0")/../../support/harness.sh"
pid="" drain=""
harness_start pid drain
cd "$work" || exit 1
window_name=$(harness_title_regex) || exit 1

fail() {
  echo "FAIL (soak): $*"
  for f in player.out player.err drain.out; do [ -s "$f" ] && { echo "--- $f"; tail -30 "$f"; }; done
  [ -s rss.txt ] && { echo "--- frames heard, RSS kB"; awk 'NR % 50 == 1' rss.txt; }
  exit 1
}

harness_xvfb 800x600x24 "$work/xvfb.log" || fail "Xvfb did not start"

"$probe" make s.sorvel 250 || fail "cannot make the stream"
mkfifo sound.pipe
echo 0 >progress.txt
"$probe" drain sound.pipe s.sorvel progress.txt >drain.out 2>&1 &
drain=$!

start=$(date +%s)
# No quarantine: freed blocks are reused at once, so resident memory shows growth rather than the
# sanitizer holding on to what the system libraries free every frame. Overflows are still caught.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=sound.pipe SDL_DISKAUDIODELAY=1 \
  ASAN_OPTIONS=halt_on_error=1:quarantine_size_mb=0:thread_local_quarantine_size_kb=0 LSAN_OPTIONS=exitcode=0 \
  "$player" s.sorvel >player.out 2>player.err &
pid=$!
wait_for 60 sh -c 'xdotool search --name "$1" >win.txt && test -s win.txt' sh "$window_name" ||
  fail "no window"
win=$(head -1 win.txt)

# "frames_heard rss_kb" ten times a second until enough frames have been heard.
: >rss.txt
while :; do
  heard=$(cat progress.txt 2>/dev/null || echo 0)
  kill -0 "$pid" 2>/dev/null || fail "the player ended by itself after $heard frames"
  rss=$(awk '/^VmRSS:/ { print $2 }' /proc/"$pid"/status 2>/dev/null)
  [ -n "$rss" ] && echo "$heard $rss" >>rss.txt
  [ "$heard" -ge "$frames" ] && break
  [ $(( $(date +%s) - start )) -gt 3000 ] && fail "only $heard frames in 3000 s"
  sleep 0.1
done
took=$(( $(date +%s) - start ))

xdotool key --window "$win" Escape
wait_for 30 sh -c "! kill -0 $pid" || fail "the player did not end after Escape"
wait "$pid"
status=$?
pid=""
wait "$drain"
drained=$?
drain=""
[ "$status" -eq 0 ] || fail "exit status $status"
# Leaks are reported without failing the exit: system libraries that SDL loads and unloads keep
# a few blocks to the end. A leak whose stack passes through the player's own code fails.
awk '/LeakSanitizer/ { on = 1 } on && /sorvel-player|\/(player|wave|screen)\// { bad = 1 }
     END { exit bad }' player.err || fail "the player leaks"
[ "$drained" -eq 0 ] || fail "sound differs"

awk -v n="$frames" '
  $1 > 0 && $1 <= n / 10 { if ($2 > first) first = $2 }
  $1 >= n * 9 / 10 { if ($2 > last) last = $2 }
  END {
    printf "peak RSS: first tenth %d kB, last tenth %d kB\n", first, last
    exit !(first > 0 && last > 0 && last <= first + 1024)
  }' rss.txt || fail "resident memory grew"
echo "ok: $(cat drain.out | tr -d '\n') in $took s"
