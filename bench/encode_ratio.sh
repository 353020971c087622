#!/bin/sh
# The whole sorvel-encode command against ffmpeg alone decoding the same video and scaling it to
# 152 x 88 at 12.5 frames a second (what the command asks of ffmpeg, without the sound): RUNS
# runs of each (default 5) in alternation, then both medians of the wall time and their ratio.
# The machine's load average is printed before and after.
# Usage: encode_ratio.sh ENCODE VIDEO [RUNS]
set -eu
encode=$1
video=$2
runs=${3:-5}
for tool in ffmpeg /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "encode_ratio.sh: needs $tool" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
i=0
while [ "$i" -lt "$runs" ]; do
  i=$((i + 1))
  /usr/bin/time -f "%e" -o "$work/t" ffmpeg -v error -nostdin -i "file:$video" -map 0:v:0 \
    -vf fps=12.5:start_time=0,scale=152:88:flags=area -pix_fmt rgb24 -f rawvideo -y /dev/null
  cat "$work/t" >>"$work/ffmpeg"
  /usr/bin/time -f "%e" -o "$work/t" "$encode" --quiet "$video" "$work/out.sorvel"
  cat "$work/t" >>"$work/encode"
  echo "run $i: ffmpeg alone $(tail -1 "$work/ffmpeg") s, the command $(tail -1 "$work/encode") s"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
f=$(median "$work/ffmpeg") e=$(median "$work/encode")
echo "median of $runs: ffmpeg alone $f s, the command $e s: $(awk "BEGIN { printf \"%.2f\", $e / $f }") x as long"
