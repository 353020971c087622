#!/bin/sh
# How the player answers its keys, as a person sees and hears it, on a private Xvfb and a private
# sound server (PulseAudio, or PipeWire with --pipewire) with a null sink whose monitor is
# recorded and time-stamped on the monotonic clock:
#   - CPU: the player's user and system time over SECONDS playing, then over SECONDS paused
#     (Space), RUNS fresh players on the demo; each run and the medians;
#   - key to screen: paused on the numbered stream (every frame draws its number), PRESSES presses
#     of '.' (a step) and PRESSES of Right and Left in turn (seeks), each timed from the key
#     event sent to the window until its middle row changes; then playing, PRESSES seeks, Right
#     from a frame before 128 to one after it and Left back, each timed until the stripe of the
#     frame number's bit 7 (which only a seek turns there) changes; distributions;
#   - pause to silence: PRESSES pauses and resumes (Space) of the numbered stream, whose samples
#     are never 128: from each pause key to the first 10 ms of silence on the monitor, and from
#     each resume key to the first sound; distributions.
# The keys are X events sent to the window (as xdotool key --window does). The monitor is the
# null sink's, which has no buffer of its own: a sound card adds its own latency.
# Usage: bench/key_timing.sh [--runs N] [--seconds S] [--presses N] [--pipewire RATE]
#          [--driver DRIVER] BUILD_DIR
#   DRIVER: SDL's sound driver (default pulseaudio; pipewire with --pipewire)
set -u
runs=3 seconds=10 presses=20 pipewire_rate="" driver=""
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --presses) presses=$2; shift 2 ;;
    --pipewire) pipewire_rate=$2; shift 2 ;;
    --driver) driver=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || { sed -n '/^# Usage/,/^#   DRIVER/p' "$0"; exit 2; }
build=$(realpath "$1")
player="$build/sorvel-player" keys="$build/bench/sorvel-key-latency"
marker="$build/support/sorvel-marker"
for p in "$player" "$keys" "$marker" "$build/sorvel-demogen"; do
  [ -x "$p" ] || { echo "no $p: build first"; exit 2; }
done
[ -n "$driver" ] || if [ -n "$pipewire_rate" ]; then driver=pipewire; else driver=pulseaudio; fi

. "$(dirname "$0")/../support/harness.sh"
. "$(dirname "$0")/../support/harness_desktop.sh"
pid="" parec_pid="" listen_pid=""
harness_start pid parec_pid listen_pid
harness_xvfb 1280x800x24 "$work/xvfb.log" || { echo "Xvfb did not start"; exit 1; }
if [ -n "$pipewire_rate" ]; then
  harness_pipewire "$pipewire_rate" "$work/pipewire.log" || { echo "PipeWire did not start"; exit 1; }
  echo "PipeWire, graph at $pipewire_rate Hz, SDL driver $driver"
else
  harness_pulse "$work/pulse.log" || { echo "PulseAudio did not start"; exit 1; }
  echo "PulseAudio, SDL driver $driver"
fi
echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/sorvel-demogen" "$work/demo.sorvel" >/dev/null && "$keys" numbered "$work/numbered.sorvel" 250 ||
  exit 1
hz=$(getconf CLK_TCK)

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# start STREAM: a player on it, its window in $win.
start() {
  SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=$driver "$player" "$1" </dev/null >"$work/player.out" 2>&1 &
  pid=$!
  wait_for 30 sh -c 'xdotool search --onlyvisible --pid "$1" >"$2" && test -s "$2"' sh "$pid" \
    "$work/win.txt" || { echo "no window"; cat "$work/player.out"; exit 1; }
  win=$(head -1 "$work/win.txt")
}
stop() {
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=""
}
frame_now() { xwd -id "$win" -silent | "$keys" frame /dev/stdin; }
# still: the same frame over 0.4 s (five frame times).
still() {
  s=$(frame_now)
  sleep 0.4
  [ "$s" -ge 0 ] && [ "$(frame_now)" = "$s" ]
}
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.2f (min %.2f, max %.2f)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }

echo "== CPU, playing then paused: $runs runs of $seconds s each"
: >"$work/cpu.txt"
r=1
while [ "$r" -le "$runs" ]; do
  start "$work/demo.sorvel"
  sleep 1
  p0=$(ticks "$pid") t0=$(date +%s%N)
  sleep "$seconds"
  p1=$(ticks "$pid") t1=$(date +%s%N)
  xdotool key --window "$win" space
  sleep 1
  p2=$(ticks "$pid") t2=$(date +%s%N)
  sleep "$seconds"
  p3=$(ticks "$pid") t3=$(date +%s%N)
  stop
  echo "$p0 $p1 $t0 $t1 $p2 $p3 $t2 $t3 $(cut -d' ' -f1 /proc/loadavg)" | awk -v hz="$hz" '{
    printf "%.2f %.2f %s\n", 100 * ($2 - $1) / hz / (($4 - $3) / 1e9),
      100 * ($6 - $5) / hz / (($8 - $7) / 1e9), $9 }' >>"$work/cpu.txt"
  echo "run $r: playing $(cut -d' ' -f1 <"$work/cpu.txt" | tail -1) %, paused" \
    "$(cut -d' ' -f2 <"$work/cpu.txt" | tail -1) % of a core (load $(cut -d' ' -f3 <"$work/cpu.txt" | tail -1))"
  r=$((r + 1))
done
echo "CPU playing: median $(cut -d' ' -f1 "$work/cpu.txt" | median) % of a core"
echo "CPU paused: median $(cut -d' ' -f2 "$work/cpu.txt" | median) % of a core"

echo "== key to screen, paused: $presses presses each"
start "$work/numbered.sorvel"
wait_for 30 sh -c '[ "$(xwd -id "$1" -silent | "$2" frame /dev/stdin)" -ge 12 ]' sh "$win" "$keys"
xdotool key --window "$win" space
wait_for 10 still || { echo "the player did not pause"; exit 1; }
echo "'.' (a step):"
"$keys" press "$work/steps.txt" "$win" period "$presses" 300 --watch
echo "Right and Left in turn (seeks of 63 frames):"
"$keys" press "$work/seeks.txt" "$win" Right,Left "$presses" 300 --watch
echo "Right and Left in turn while playing (seeks across frame 128):"
x=$("$keys" column 7 "$(xwininfo -id "$win" | sed -n 's/^ *Width: //p')")
in_range() { f=$(frame_now) && [ "$f" -ge 66 ] && [ "$f" -le 100 ]; }
xdotool key --window "$win" space
: >"$work/playing.txt"
i=0
while [ "$i" -lt $((presses / 2)) ]; do
  # Right from 66 to 100 lands past 128, Left back before it; then Left again (unmeasured) when
  # the pictures have moved on past 100.
  [ "$(frame_now)" -le 100 ] || xdotool key --window "$win" Left
  wait_for 30 in_range || { echo "not at frames 66 to 100: $(frame_now)"; exit 1; }
  "$keys" press "$work/pair.txt" "$win" Right,Left 2 300 --watch "$x" >/dev/null &&
    cat "$work/pair.txt" >>"$work/playing.txt"
  i=$((i + 1))
done
awk '{ print $2 }' "$work/playing.txt" | tr '\n' ' ' | sed 's/^/key to screen each (ms): /; s/$/\n/'
awk '$2 >= 0 { print $2 }' "$work/playing.txt" | sort -n | awk '{ v[NR] = $1 } END {
  printf "key to screen: %d, median %.1f ms, min %.1f, max %.1f\n", NR, v[int((NR + 1) / 2)], v[1], v[NR] }'
stop

echo "== pause to silence: $presses pauses and resumes"
rm -f "$work/rec.fifo" && mkfifo "$work/rec.fifo"
"$marker" listen "$work/rec.raw" "$work/rec.log" <"$work/rec.fifo" &
listen_pid=$!
parec -d sorvel.monitor --format=u8 --rate=8000 --channels=1 --raw --latency-msec=10 \
  >"$work/rec.fifo" 2>"$work/parec.log" &
parec_pid=$!
wait_for 30 test -s "$work/rec.log" || { echo "the monitor records nothing"; exit 1; }
start "$work/numbered.sorvel"
wait_for 30 sh -c '[ "$(xwd -id "$1" -silent | "$2" frame /dev/stdin)" -ge 12 ]' sh "$win" "$keys"
"$keys" press "$work/pauses.txt" "$win" space $((2 * presses)) 700
sleep 1 # the last resume reaches the monitor
stop
kill -INT "$parec_pid" 2>/dev/null
wait "$listen_pid" 2>/dev/null
parec_pid="" listen_pid=""
"$keys" silence "$work/rec.raw" "$work/rec.log" "$work/pauses.txt"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
