#!/bin/sh
# Whole-process speed of sorvel-encode on one video, ffmpeg's decoding included: RUNS runs
# (default 5) of the plain command, each timed by /usr/bin/time, then the minimum, median and
# maximum of the wall time and of the CPU time (the encoder and its ffmpeg), as seconds and as a
# multiple of the video's length. The machine's load average is printed before and after, since
# wall time on a shared machine depends on it.
# Usage: encode_runs.sh ENCODE VIDEO [RUNS]
set -eu
encode=$1
video=$2
runs=${3:-5}
for tool in ffprobe /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "encode_runs.sh: needs $tool" >&2; exit 1; }
done
seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$video")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
i=0
while [ "$i" -lt "$runs" ]; do
  i=$((i + 1))
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$encode" --quiet "$video" "$work/out.sorvel"
  read -r wall user sys <"$work/time"
  echo "$wall $(echo "$user $sys" | awk '{ print $1 + $2 }')" >>"$work/runs"
  echo "run $i: $wall s wall, $user + $sys s CPU"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
# stats COLUMN NAME: min, median and max of one column.
stats() {
  sort -n -k"$1","$1" "$work/runs" | awk -v c="$1" -v n="$2" -v s="$seconds" '
    { v[NR] = $c }
    END {
      m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%-5s min %6.2f s (%5.1f x)  median %6.2f s (%5.1f x)  max %6.2f s (%5.1f x) real time\n",
        n, v[1], s / v[1], m, s / m, v[NR], s / v[NR]
    }'
}
echo "$seconds s of video, $runs runs of $encode:"
stats 1 wall
stats 2 CPU
