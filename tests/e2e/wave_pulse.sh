#!/bin/sh
# The player on a real sound server: a private PulseAudio with an 8000 Hz unsigned 8-bit mono
# null sink, the window on a private Xvfb. The frame shown is read from window dumps over time
# (the probe's stream draws its frame number), Escape is sent with xdotool.
#   play: the sink's monitor recording holds the stream's samples bit for bit, pictures at 12.5
#         frames/s within 1 %, Escape ends the player with status 0.
#   kill: the sound server is killed during playback; stop: it is stopped with SIGSTOP. Either
#         way the pictures go on at 12.5 frames/s and Escape still ends the player promptly.
#   resume: the server is stopped for a few seconds, then let go on: pictures keep their pace
#         throughout and the sound comes back, bit for bit, for the rest of the run.
# With SORVEL_SOUND="pipewire RATE" the server is PipeWire instead (harness_desktop.sh), played
# through SDL's pipewire driver, its null sink made through pipewire-pulse.
# Usage: wave_pulse.sh PLAYER PROBE play|kill|stop|resume
set -u
player=$(realpath "$1") probe=$(realpath "$2") mode=$3
. "$(dirname "$0")/../../support/harness.sh"
. "$(dirname "$0")/../../support/harness_desktop.sh"
parec_pid="" pid=""
harness_start pid parec_pid
cd "$work" || exit 1
window_name=$(harness_title_regex) || exit 1

fail() {
  echo "FAIL ($mode): $*"
  [ -s samples.txt ] && { echo "--- samples"; head -5 samples.txt; tail -3 samples.txt; }
  [ -n "$pid" ] && { kill -0 "$pid" 2>/dev/null && echo "player running" || echo "player ended"; }
  [ -n "${DISPLAY:-}" ] && xwininfo -root -children 2>&1 | sed -n 1,12p
  for f in player.out player.err xvfb.log sound.log; do [ -s "$f" ] && { echo "--- $f"; tail -20 "$f"; }; done
  exit 1
}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# The frame number in the window now, -1 when no frame number is shown.
frame_now() {
  xwd -id "$win" -silent >shot.xwd 2>/dev/null && "$probe" frame shot.xwd || echo -1
}

# sample SECONDS: appends "time_ms frame" lines to samples.txt for SECONDS seconds.
sample() {
  end=$(( $(now_ms) + $1 * 1000 ))
  : >samples.txt
  while [ "$(now_ms)" -lt "$end" ]; do
    t0=$(now_ms)
    f=$(frame_now)
    t1=$(now_ms)
    [ "$f" -ge 0 ] && echo "$(( (t0 + t1) / 2 )) $f" >>samples.txt
    sleep 0.1
  done
}

# The least-squares slope of frame over time, in frames per second.
pace() {
  awk 'NR == 1 { t0 = $1 } { n++; x = ($1 - t0) / 1000; sx += x; sy += $2; sxx += x * x; sxy += x * $2 }
       END { if (n < 10) { print "nan"; exit } printf "%.3f\n", (n * sxy - sx * sy) / (n * sxx - sx * sx) }' samples.txt
}

check_pace() {
  p=$(pace)
  n=$(wc -l <samples.txt)
  echo "pace $1: $p frames/s from $n dumps"
  awk -v p="$p" 'BEGIN { exit !(p != "nan" && p >= 12.375 && p <= 12.625) }' || fail "pace $p frames/s $1"
}

# The window on a private Xvfb, the sound on a private PulseAudio with the null sink.
harness_xvfb 800x600x24 "$work/xvfb.log" || fail "Xvfb did not start"
harness_sound "$work/sound.log" || fail "the sound server did not start"

"$probe" make s.sorvel 250 || fail "cannot make the stream"

if [ "$mode" = play ] || [ "$mode" = resume ]; then
  parec -d sorvel.monitor --format=u8 --rate=8000 --channels=1 --raw >rec.raw 2>parec.log &
  parec_pid=$!
  wait_for 30 test -s rec.raw || fail "parec records nothing"
fi

SDL_AUDIODRIVER=$sound_driver "$player" s.sorvel >player.out 2>player.err &
pid=$!
wait_for 30 sh -c 'xdotool search --name "$1" >win.txt && test -s win.txt' sh "$window_name" ||
  fail "no window"
win=$(head -1 win.txt)
# Two seconds into steady playing.
wait_for 30 sh -c "[ \$(xwd -id $win -silent | '$probe' frame /dev/stdin) -ge 25 ]" ||
  fail "pictures do not start"

# lose_server SIGNAL FRAMES: sends the signal, then waits for the pictures to go FRAMES further.
lose_server() {
  kill -"$1" "$sound_pid"
  before=$(frame_now)
  wait_for 10 sh -c "[ \$(xwd -id $win -silent | '$probe' frame /dev/stdin) -ge $((before + $2)) ]" ||
    fail "pictures stopped after the sound server was lost (frame $before)"
}

case $mode in
  play) ;;
  kill) lose_server KILL 10 ;;
  stop) lose_server STOP 10 ;;
  resume)
    lose_server STOP 30
    kill -CONT "$sound_pid"
    ;;
  *) fail "unknown mode" ;;
esac

sample 10
check_pace "over 10 s"

xdotool key --window "$win" Escape
t0=$(now_ms)
wait_for 10 sh -c "! kill -0 $pid" || fail "the player did not end within 10 s of Escape"
took=$(( $(now_ms) - t0 ))
wait "$pid"
status=$?
pid=""
echo "ended $took ms after Escape with status $status"
[ "$status" -eq 0 ] || fail "exit status $status"
[ "$took" -le 2000 ] || fail "took $took ms to end"
[ -s player.out ] && fail "unexpected output: $(cat player.out)"

if [ -n "$parec_pid" ]; then
  kill -INT "$parec_pid"
  wait "$parec_pid" 2>/dev/null
  parec_pid=""
fi
case $mode in
  # 10 s of the stream at least, bit for bit; 5 ms of other bytes allowed where it starts or stops.
  play) "$probe" check-record rec.raw s.sorvel 125 40 || fail "recording differs" ;;
  # Sound again, bit for bit, for most of the 10 s after the server went on.
  resume) "$probe" check-run rec.raw s.sorvel 100 || fail "the sound did not come back" ;;
esac
echo "ok: $mode"
