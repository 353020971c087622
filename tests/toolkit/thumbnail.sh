#!/bin/sh
# sorvel-thumbnail end to end, as a file manager runs it on every file of a folder: a stream gives
# its picture; anything else (no file, a folder, a FIFO with no writer, a device, a file too short,
# a picture or a video) gives one line, status 1 and no output, at once; an output name of another
# type, status 2 (and a second line saying where the full usage is).
# Usage: thumbnail.sh THUMBNAIL DEMOGEN
set -u
thumbnail=$1 demogen=$2
for v in thumbnail demogen; do
  eval "p=\$$v"
  case $p in /*) ;; *) eval "$v=\$PWD/\$p" ;; esac
done
. "$(dirname "$0")/../../support/harness.sh"
harness_start
cd "$work" || exit 1

"$demogen" --frames 9 in.sorvel
head -c 5657 in.sorvel >short.sorvel
: >empty.sorvel
mkdir folder
mkfifo fifo.sorvel
truncate -s 100G sparse.sorvel # zero bytes that take no disk: only frame n / 3 is read
ffmpeg -v error -f lavfi -i testsrc=s=160x120:r=25 -t 1 clip.mp4
ffmpeg -v error -f lavfi -i testsrc=s=160x120 -frames:v 1 still.png

# INPUT OUTPUT STATUS MESSAGE [OPTIONS]: every case within 10 s (a wait would be cut there: 124).
while IFS='|' read -r input output want_status want_msg options; do
  rm -f out.png out.jpg out
  # shellcheck disable=SC2086 # the options are words
  timeout 10 "$thumbnail" $options "$input" "$output" >/dev/null 2>err.txt
  status=$?
  made=$( [ -e "$output" ] && echo yes || echo no)
  want_made=$( [ "$want_status" = 0 ] && echo yes || echo no)
  # Status 1: one line; status 2: that line and where the full usage is.
  if [ "$status" = "$want_status" ] && { [ -z "$want_msg" ] || grep -qF -- "$want_msg" err.txt; } &&
    [ "$made" = "$want_made" ] &&
    { [ "$want_status" = 0 ] || [ "$(wc -l <err.txt)" = "$want_status" ]; } &&
    [ -z "$(ls | grep -e '\.tmp-')" ]; then
    harness_ok "$input -> $output $options: status $status"
  else
    harness_fail "$input -> $output $options: status $status (want $want_status), output made: $made, stderr: $(cat err.txt)"
  fi
done <<'CASES'
in.sorvel|out.png|0||
in.sorvel|out.png|0||--size 2048
sparse.sorvel|out.png|0||
missing.sorvel|out.png|1|sorvel-thumbnail: missing.sorvel: No such file or directory|
folder|out.png|1|sorvel-thumbnail: folder: not a regular file|
fifo.sorvel|out.png|1|sorvel-thumbnail: fifo.sorvel: not a regular file|
/dev/zero|out.png|1|sorvel-thumbnail: /dev/zero: not a regular file|
empty.sorvel|out.png|1|empty.sorvel: no whole frame (0 bytes; a frame has 5658)|
short.sorvel|out.png|1|short.sorvel: no whole frame (5657 bytes|
clip.mp4|out.png|1|sorvel-thumbnail: clip.mp4: this looks like an MP4 or MOV video, not a stream|
still.png|out.png|1|sorvel-thumbnail: still.png: this looks like a PNG picture, not a stream|
in.sorvel|out.jpg|2|sorvel-thumbnail: out.jpg: the thumbnail is a PNG picture; give a name ending in .png|
in.sorvel|out|2|give a name ending in .png|
in.sorvel|out.png|2|--size 0: give a whole number of pixels from 1 to 2048|--size 0
CASES

# The picture: the stream's shape kept at the size asked.
"$thumbnail" --size 100 in.sorvel out.png
shape=$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 out.png)
if [ "$shape" = "100,58" ]; then
  harness_ok "--size 100: a 100 x 58 picture"
else
  harness_fail "--size 100: '$shape'"
fi
harness_finish
