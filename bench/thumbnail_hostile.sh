#!/bin/sh
# The thumbnailer on hostile inputs, as a file manager hands it any file: wall time and peak
# memory (GNU time's maximum resident set size) of the whole process on each, against the bounds
# of 5 s and 64 MB. Inputs: a stream, the largest picture, a huge sparse file, a file a byte short
# of a frame, a FIFO with no writer, a FIFO fed without end, an endless device, a video.
# Usage: bench/thumbnail_hostile.sh THUMBNAIL DEMOGEN   (run by hand; prints one line per input)
set -u
thumbnail=$(realpath "$1") demogen=$(realpath "$2")
. "$(dirname "$0")/../support/harness.sh"
feeder=""
harness_start feeder
cd "$work" || exit 1

"$demogen" --frames 250 stream.sorvel
truncate -s 1T sparse.sorvel
head -c 5657 stream.sorvel >short.sorvel
mkfifo silent.fifo endless.fifo
ffmpeg -v error -f lavfi -i testsrc=s=640x480:r=25 -t 5 clip.mp4
# A writer that never stops, should the FIFO ever be read.
yes >endless.fifo &
feeder=$!

# measure NAME INPUT [OPTIONS...]: one line "NAME: S s, KB KB, status N".
measure() {
  name=$1 input=$2
  shift 2
  /usr/bin/time -f '%e %M' -o time.txt "$thumbnail" "$@" "$input" out.png 2>/dev/null
  status=$?
  read -r seconds kb <<EOT
$(tail -1 time.txt)
EOT
  verdict=within
  awk "BEGIN { exit !($seconds <= 5 && $kb <= 65536) }" || verdict=OVER
  echo "$name: $seconds s, $kb KB, status $status ($verdict 5 s and 64 MB)"
  rm -f out.png
}
measure "stream (250 frames)" stream.sorvel
measure "stream at --size 2048" stream.sorvel --size 2048
measure "sparse 1 TB file" sparse.sorvel
measure "a byte short of a frame" short.sorvel
measure "FIFO with no writer" silent.fifo
measure "FIFO fed without end" endless.fifo
measure "/dev/zero" /dev/zero
measure "an MP4 video" clip.mp4
