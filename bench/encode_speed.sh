#!/bin/sh
# Whole-process speed of sorvel-encode on one core: a 60-second 640 x 360 video with sound
# (ffmpeg's Mandelbrot zoom, hard to decode, so ffmpeg's share is on the high side) is encoded
# with both processes pinned to CPU 0; prints the times and the multiple of real time, and the
# same for ffmpeg alone doing the decoding and scaling that the encoder asks of it.
# Usage: encode_speed.sh ENCODE [SECONDS]
set -eu
encode=$1
seconds=${2:-60}
for tool in ffmpeg /usr/bin/time taskset; do
  command -v "$tool" >/dev/null || { echo "encode_speed.sh: needs $tool (sh scripts/install-deps.sh test)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -v error -f lavfi -i "mandelbrot=size=640x360:rate=25" -f lavfi -i "sine=f=330:r=44100" \
  -t "$seconds" -c:v libx264 -preset veryfast -c:a aac -shortest "$work/clip.mp4"
/usr/bin/time -f "%e %U %S %M" -o "$work/time" taskset -c 0 "$encode" --quiet "$work/clip.mp4" "$work/clip.sorvel"
/usr/bin/time -f "%e %U %S %M" -o "$work/time-ffmpeg" taskset -c 0 ffmpeg -v error -nostdin \
  -i "$work/clip.mp4" -map 0:v:0 -vf fps=12.5,scale=152:88:flags=area -pix_fmt rgb24 \
  -f rawvideo -y /dev/null -map 0:a:0 -ac 1 -ar 8000 -f u8 -y /dev/null
report() {
  read -r wall user sys rss <"$2"
  awk -v n="$1" -v s="$seconds" -v w="$wall" -v u="$user" -v y="$sys" -v m="$rss" 'BEGIN {
    printf "%-22s %6.2f s wall %6.2f s CPU  %5.1f x real time (wall) %5.1f x (CPU)  %d KB\n",
      n, w, u + y, s / w, s / (u + y), m }'
}
echo "$seconds s of 640 x 360 video with sound, on one core:"
report "sorvel-encode (all)" "$work/time"
report "ffmpeg alone" "$work/time-ffmpeg"
