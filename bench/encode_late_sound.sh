#!/bin/sh
# Peak memory of sorvel-encode on a video whose sound starts late: every picture before the sound
# is ahead of it, and must wait somewhere. Makes a SECONDS-long video (small gray pictures) with a
# 2 s tone from SECONDS - 2 on, encodes it, and prints the encoder's own high-water mark (VmHWM,
# read from /proc while it runs), GNU time's maximum resident set size of the run (the largest of
# the encoder and its ffmpeg) and the wall time. The bound is 64 MB for 1800 s.
# Usage: bench/encode_late_sound.sh ENCODE [SECONDS]   (run by hand; Linux)
set -u
encode=$(realpath "$1") seconds=${2:-1800}
. "$(dirname "$0")/../support/harness.sh"
pid=""
harness_start pid
cd "$work" || exit 1

ffmpeg -v error -f lavfi -i "color=c=gray:s=160x90:r=12.5" -t "$seconds" -c:v libx264 \
  -preset ultrafast pictures.mkv
ffmpeg -v error -f lavfi -i "sine=f=440:r=44100" -t 2 -c:a pcm_s16le tone.wav
ffmpeg -v error -i pictures.mkv -itsoffset $((seconds - 2)) -i tone.wav -map 0:v -map 1:a \
  -c copy late.mkv

start=$(date +%s.%N)
/usr/bin/time -f '%M' -o time.txt "$encode" --quiet late.mkv late.sorvel &
wait_for 10 sh -c "pgrep -P $! >/dev/null"
pid=$(pgrep -P $!)
hwm=0
while kb=$(awk '/^VmHWM/ { print $2 }' /proc/"$pid"/status 2>/dev/null) && [ -n "$kb" ]; do
  hwm=$kb
  sleep 0.2
done
wait
end=$(date +%s.%N)
frames=$(($(wc -c <late.sorvel) / 5658))
echo "late sound at $((seconds - 2)) s of $seconds s: $frames frames," \
  "encoder peak $((hwm / 1024)) MB (VmHWM), run peak $(($(tail -1 time.txt) / 1024)) MB" \
  "(GNU time), $(awk "BEGIN { printf \"%.1f\", $end - $start }") s"
