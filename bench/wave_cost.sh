#!/bin/sh
# Cost of the playing player: whole-process CPU and wake-ups (context switches of all its threads)
# over SECONDS of steady playing, on a private Xvfb and a private PulseAudio with a null sink.
# Usage: bench/wave_cost.sh PLAYER STREAM [SECONDS]   (run by hand; prints one line per figure)
set -u
player=$(realpath "$1") stream=$(realpath "$2") seconds=${3:-10}
. "$(dirname "$0")/../support/harness.sh"
pid=""
harness_start pid
cd "$work" || exit 1

timed_out() { echo "timed out: $*"; exit 1; }

harness_xvfb 800x600x24 /dev/null || timed_out "Xvfb"
harness_pulse /dev/null || timed_out "pactl info"

SDL_AUDIODRIVER=pulseaudio "$player" "$stream" >/dev/null 2>&1 &
pid=$!
wait_for 30 sh -c "xdotool search --pid $pid | grep -q ." || timed_out "the window"
sleep 3  # past start-up: the window is up and the ring has filled

# ticks (utime + stime of the process) and the context switches summed over its threads
snapshot() {
  ticks=$(awk '{ print $14 + $15 }' /proc/"$pid"/stat)
  switches=$(cat /proc/"$pid"/task/*/status | awk '
    /^voluntary_ctxt_switches/ { v += $2 } /^nonvoluntary_ctxt_switches/ { n += $2 }
    END { print v, n }')
}
# "thread-name voluntary-switches" per thread
per_thread() {
  for t in /proc/"$pid"/task/*; do
    echo "$(tr ' ' _ <"$t"/comm) $(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t"/status)"
  done
}
snapshot
per_thread >threads0.txt
t0=$(date +%s%N) ticks0=$ticks switches0=$switches
sleep "$seconds"
snapshot
per_thread >threads1.txt
t1=$(date +%s%N)
hz=$(getconf CLK_TCK)
threads=$(ls /proc/"$pid"/task | wc -l)
# fields: ticks before, after; voluntary, involuntary before; the same after; ns before, after
echo "$ticks0 $ticks $switches0 $switches $t0 $t1 $hz $threads" | awk '{
  s = ($8 - $7) / 1e9
  printf "wall %.2f s, %d threads\n", s, $10
  printf "cpu %.2f %% of one core\n", ($2 - $1) / $9 / s * 100
  printf "voluntary switches %.1f /s, involuntary %.1f /s\n", ($5 - $3) / s, ($6 - $4) / s
}'
wall=$(echo "$t0 $t1" | awk '{ print ($2 - $1) / 1e9 }')
paste threads0.txt threads1.txt | awk -v s="$wall" '{ printf "  thread %s: %.1f voluntary switches /s\n", $1, ($4 - $2) / s }'
