#!/bin/sh
# Whole-process cost of the playing player under Xvfb (sound on SDL's dummy driver unless
# SDL_AUDIODRIVER says otherwise): CPU share at 608 x 352 and at 1920 x 1080, and peak RSS,
# against a bare loop of 1 ms sleeps measured in the same run.
# Usage: bench/measure_screen.sh [BUILD_DIR] [SECONDS_PER_MEASUREMENT]
set -u
build=$(cd "${1:-build}" && pwd)
secs=${2:-20}
. "$(dirname "$0")/../support/harness.sh"
pids=""
harness_start pids

program() { # program NAME: the built program, wherever the build put it
  for d in "$build" "$build/bench"; do
    [ -x "$d/$1" ] && { echo "$d/$1"; return; }
  done
  echo "$1 is not built in $build" >&2
  echo false
}

# CPU time in nanoseconds summed over the process's threads, from the scheduler's own accounting:
# exact, where the user + system clock ticks of /proc/PID/stat are sampled 100 times a second
# and miss most of a process that wakes a thousand times a second for microseconds.
ticks() { cat /proc/"$1"/task/*/schedstat | awk '{ns += $1} END {printf "%.0f", ns}'; }

cpu_pair() { # cpu_pair PID_A PID_B: CPU shares of one core of both over the same $secs seconds
  a0=$(ticks "$1") b0=$(ticks "$2") w0=$(date +%s.%N)
  sleep "$secs"
  a1=$(ticks "$1") b1=$(ticks "$2") w1=$(date +%s.%N)
  awk -v a="$((a1 - a0))" -v b="$((b1 - b0))" -v hz=1000000000 -v w="$w1 - $w0" \
    'BEGIN {split(w, t, " - "); s = t[1] - t[2]; printf "%.2f %.2f", 100 * a / hz / s, 100 * b / hz / s}'
}

ended() { [ ! -e "/proc/$1" ] || [ "$(awk '{print $3}' "/proc/$1/stat")" = Z ]; }

peak_rss_mb() { awk '/VmHWM/ {printf "%.1f", $2 / 1024}' "/proc/$1/status"; }

harness_xvfb 2560x1600x24 /dev/null || { echo "Xvfb did not start"; exit 1; }
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
"$(program sorvel-demogen)" "$work/demo.sorvel" >/dev/null || exit 1

# The floor runs throughout, so that each measurement of the player has its own, taken while the
# machine was as busy as it was for the player.
"$(program sorvel-sleep-floor)" &
floor=$!
pids="$pids $floor"

"$(program sorvel-player)" "$work/demo.sorvel" >/dev/null &
player=$!
pids="$pids $player"
window() { xdotool search --pid "$player" | head -n 1; }
has_window() { [ -n "$(window)" ]; }
wait_for 30 has_window || { echo "no player window"; exit 1; }
w=$(window)
sleep 2
read -r small_cpu small_floor <<EOF2
$(cpu_pair "$player" "$floor")
EOF2
xdotool windowsize "$w" 1920 1080
size_is() { xwininfo -id "$w" | grep -q 'Width: 1920' && xwininfo -id "$w" | grep -q 'Height: 1080'; }
wait_for 30 size_is || { echo "the window did not reach 1920 x 1080"; exit 1; }
sleep 2
read -r large_cpu large_floor <<EOF2
$(cpu_pair "$player" "$floor")
EOF2
rss=$(peak_rss_mb "$player")
xdotool windowfocus "$w" key Escape
wait_for 30 ended "$player" && wait "$player"
status=$?

over() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%+.2f", a - b}'; }
echo "measured over $secs s each, sound driver $SDL_AUDIODRIVER, player ended with status $status"
echo "608 x 352:   player ${small_cpu} %, floor ${small_floor} % of a core:" \
  "$(over "$small_cpu" "$small_floor") points (target +0.5)"
echo "1920 x 1080: player ${large_cpu} %, floor ${large_floor} % of a core:" \
  "$(over "$large_cpu" "$large_floor") points (target +1.5)"
echo "player peak RSS: ${rss} MB (target 25)"
