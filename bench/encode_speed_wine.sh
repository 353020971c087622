#!/bin/sh
# Whole-process speed of sorvel-encode.exe under Wine against the Linux build, on the same input:
# a folder of 152 x 88 PNG pictures (ffmpeg's Mandelbrot zoom, 12.5 a second) with an 8000 Hz WAV
# file, so that no ffmpeg runs during the timing. Each run is the whole command on CPU 0, the two
# builds in turn; prints the wall and CPU times (min / median / max of RUNS), the multiple of real
# time, and what Wine's start costs alone (sorvel-encode.exe --version). The CPU time is the
# command's own processes (the wineserver's share is not in it). The Wine prefix is made
# and its server kept running before the first run, as on a machine where Wine is in use.
# Usage: encode_speed_wine.sh ENCODE ENCODE_EXE [RUNS [SECONDS]]
set -eu
encode=$1
encode_exe=$2
runs=${3:-3}
seconds=${4:-60}
for tool in ffmpeg wine wineserver /usr/bin/time taskset; do
  command -v "$tool" >/dev/null ||
    { echo "encode_speed_wine.sh: needs $tool (sh scripts/install-deps.sh test)" >&2; exit 1; }
done
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

mkdir "$work/pictures"
ffmpeg -v error -f lavfi -i "mandelbrot=size=152x88:rate=12.5" -t "$seconds" \
  "$work/pictures/f%04d.png"
ffmpeg -v error -f lavfi -i "sine=f=330:r=8000" -t "$seconds" -c:a pcm_s16le "$work/sound.wav"
mkdir "$WINEPREFIX"
wineserver -p # kept running between the runs; ended by the cleanup
wineboot -i >/dev/null 2>&1

# timed NAME COMMAND...: appends "wall cpu" of one run to $work/NAME.
timed() {
  name=$1
  shift
  /usr/bin/time -f "%e %U %S" -o "$work/time" taskset -c 0 "$@"
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time" >>"$work/$name"
}
load=$(cut -d ' ' -f 1-3 /proc/loadavg)
i=0
while [ "$i" -lt "$runs" ]; do
  timed linux "$encode" --quiet --wav "$work/sound.wav" "$work/pictures" "$work/linux.sorvel"
  timed wine wine "$encode_exe" --quiet --wav "$work/sound.wav" "$work/pictures" \
    "$work/wine.sorvel"
  timed start wine "$encode_exe" --version >/dev/null
  cmp -s "$work/linux.sorvel" "$work/wine.sorvel" ||
    { echo "encode_speed_wine.sh: the two builds made different streams" >&2; exit 1; }
  i=$((i + 1))
done

# stats FILE COLUMN: min / median / max of a column.
stats() {
  cut -d ' ' -f "$2" "$1" | sort -n | awk '{ v[NR] = $1 } END {
    printf "%6.2f / %6.2f / %6.2f", v[1], v[int((NR + 1) / 2)], v[NR] }'
}
# report NAME FILE [real]: the times, and with "real" the median's multiple of real time.
report() {
  median=$(cut -d ' ' -f 1 "$2" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  multiple=""
  [ "${3:-}" = real ] && multiple=$(echo "$seconds $median" | awk '{ printf "  %.1f x real time", $1 / $2 }')
  echo "$(printf "%-26s" "$1") wall $(stats "$2" 1) s  CPU $(stats "$2" 2) s$multiple"
}
echo "$seconds s of 152 x 88 pictures with 8000 Hz sound, one core, $runs runs (min / median / max)"
echo "load average at the start: $load, at the end: $(cut -d ' ' -f 1-3 /proc/loadavg)"
report "Linux" "$work/linux" real
report "Wine" "$work/wine" real
report "Wine's start (--version)" "$work/start"
