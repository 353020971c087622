#!/bin/sh
# The stream tools end to end: a video through ffmpeg and back (pictures within the quality bound,
# sound sample for sample), a folder of PNG pictures and a WAV file and back (byte for byte), the
# demo (the same bytes every time, the test stream's tune), the README's MP4 command, a short last
# frame, the progress bar, and bad inputs that must end with a clear message and leave no output
# behind.
# Usage: toolkit_e2e.sh ENCODE EXPORT DEMOGEN
set -u
encode=$1 export_=$2 demogen=$3
for v in encode export_ demogen; do
  eval "p=\$$v"
  case $p in /*) ;; *) eval "$v=\$PWD/\$p" ;; esac
done
work=$(mktemp -d)
mounted=""
cleanup() {
  [ -n "$mounted" ] && umount "$mounted" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
fails=0
ok() { echo "ok: $1"; }
bad() { echo "FAIL: $1"; fails=$((fails + 1)); }
size() { wc -c <"$1" | tr -d ' '; }

# A 2-second clip: ffmpeg's Mandelbrot zoom with a 440 Hz tone, stored losslessly.
ffmpeg -v error -f lavfi -i mandelbrot=size=320x240:rate=25 -f lavfi -i sine=f=440:r=44100 \
  -t 2 -c:v ffv1 -c:a pcm_s16le clip.mkv || { echo "FAIL: cannot make the clip"; exit 1; }

# --- a video through ffmpeg and back ---
if "$encode" --quiet clip.mkv clip.sorvel && [ "$(size clip.sorvel)" = $((25 * 5658)) ]; then
  ok "video: 2 s make 25 frames"
else
  bad "video: encode, or the stream is not 25 frames"
fi
"$export_" --blend --raw-video shown.rgb --raw-audio shown.u8 clip.sorvel
ffmpeg -v error -i clip.mkv -vf fps=12.5,scale=152:88:flags=area -pix_fmt rgb24 -f rawvideo ref.rgb
ffmpeg -v error -i clip.mkv -ac 1 -ar 8000 -f u8 ref.u8
psnr=$(ffmpeg -hide_banner -f rawvideo -pix_fmt rgb24 -s 152x88 -i shown.rgb \
  -f rawvideo -pix_fmt rgb24 -s 152x88 -i ref.rgb -lavfi psnr -f null - 2>&1 |
  sed -n 's/.*average:\([0-9.]*\).*/\1/p')
# On this zoom the naive encoder reaches about 14 dB and the bound without cell limits about 18.
if [ -n "$psnr" ] && awk "BEGIN { exit !($psnr >= 16.0) }"; then
  ok "video: blend PSNR $psnr dB"
else
  bad "video: blend PSNR '$psnr' dB, want at least 16"
fi
if [ "$(size shown.u8)" = 16000 ] && cmp -s -n 16000 shown.u8 ref.u8; then
  ok "video: sound sample for sample"
else
  bad "video: sound differs from ffmpeg's 8000 Hz u8 conversion"
fi

# A name that a shell or ffmpeg would read as something else is only a name here.
weird='-a name;$(touch pwned) `touch pwned`|x:y.mkv'
cp clip.mkv "./$weird"
if "$encode" --quiet -- "$weird" weird.sorvel && cmp -s weird.sorvel clip.sorvel && [ ! -e pwned ]; then
  ok "video: a name with spaces, quotes, a colon and a leading dash"
else
  bad "video: the odd name was not taken as a plain file name"
fi

# --- PNG pictures and a WAV file and back: the test stream is exactly showable with calm rows,
# so nothing changes ---
"$demogen" --test --frames 20 test.sorvel
"$export_" --blend --png pics --wav test.wav test.sorvel
if [ "$(ls pics | wc -l)" = 20 ] && [ "$(size test.wav)" = $((44 + 20 * 640)) ]; then
  ok "export: 20 pictures and 12800 samples"
else
  bad "export: wrong number of pictures or samples"
fi
"$encode" --quiet --wav test.wav pics again.sorvel
"$export_" --blend --raw-video a.rgb --raw-audio a.u8 test.sorvel
"$export_" --blend --raw-video b.rgb --raw-audio b.u8 again.sorvel
if cmp -s a.rgb b.rgb && cmp -s a.u8 b.u8; then
  ok "pictures: round trip byte for byte"
else
  bad "pictures: round trip differs"
fi

# --- the demo: the same bytes every time, and the test stream's tune sample for sample ---
"$demogen" --frames 20 demo.sorvel && "$demogen" --frames 20 demo-again.sorvel
"$export_" --wav demo.wav demo.sorvel
if cmp -s demo.sorvel demo-again.sorvel && [ "$(size demo.sorvel)" = $((20 * 5658)) ]; then
  ok "demo: the same 20 frames twice"
else
  bad "demo: two runs differ, or not 20 frames"
fi
if cmp -s demo.wav test.wav; then
  ok "demo: the tune of the test stream"
else
  bad "demo: its sound differs from the test stream's"
fi

# --- the README's MP4 command ---
"$export_" --wav demo-sound.wav demo.sorvel &&
  "$export_" --raw-video - demo.sorvel |
  ffmpeg -v error -f rawvideo -pix_fmt rgb24 -video_size 608x352 -framerate 12.5 -i - \
    -i demo-sound.wav -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest demo.mp4
streams=$(ffprobe -v error -show_entries stream=codec_type,width -of csv=p=0 demo.mp4 | tr '\n' ' ')
case "$streams" in
  *"video,608"*audio*) ok "mp4: video 608 wide and sound ($streams)" ;;
  *) bad "mp4: streams '$streams'" ;;
esac

# --- a short last frame is exported as the player plays it, with a warning ---
head -c $((5658 * 3 / 2)) test.sorvel >short.sorvel
"$export_" --png short 2>short.err short.sorvel
if [ "$(ls short | wc -l)" = 2 ] && grep -q "warning: the last frame is short (2829 of 5658" short.err; then
  ok "short last frame: two pictures and a warning"
else
  bad "short last frame: $(ls short | wc -l) pictures, stderr: $(cat short.err)"
fi

# --- the progress bar on a terminal ---
if command -v script >/dev/null; then
  script -qec "'$encode' clip.mkv progress.sorvel" /dev/null >progress.txt 2>&1
  if grep -q "25/25 frames" progress.txt && grep -q "fps" progress.txt && grep -q "left" progress.txt; then
    ok "progress bar"
  else
    bad "progress bar: $(tr '\r' '\n' <progress.txt | tail -3)"
  fi
else
  echo "skip: progress bar (no script command)"
fi

# --- bad inputs: status 1, the message, and nothing left in the output folder ---
mkdir out wrong
ffmpeg -v error -f lavfi -i color=c=red:s=160x88 -frames:v 1 wrong/p1.png
printf 'this is not a video\n' >junk.mp4

# fails NAME MESSAGE COMMAND...
fails_with() {
  name=$1 want=$2
  shift 2
  "$@" >/dev/null 2>err.txt
  status=$?
  if [ "$status" = 1 ] && grep -qF "$want" err.txt && [ -z "$(ls -A out)" ]; then
    ok "$name"
  else
    bad "$name: status $status, stderr: $(cat err.txt), left: $(ls -A out | tr '\n' ' ')"
  fi
}
fails_with "missing input" "missing.mp4: No such file or directory" "$encode" missing.mp4 out/o.sorvel
fails_with "unreadable input" "junk.mp4: cannot read this input" "$encode" junk.mp4 out/o.sorvel
fails_with "missing ffmpeg" "ffmpeg is not installed" env PATH=/nonexistent "$encode" clip.mkv out/o.sorvel
fails_with "PNG of the wrong size" "p1.png: the picture is 160 x 88, not 152 x 88" \
  "$encode" wrong out/o.sorvel
fails_with "missing WAV" "none.wav: No such file or directory" \
  "$encode" --wav none.wav pics out/o.sorvel
fails_with "full device" "No space left on device" "$encode" clip.mkv /dev/full
fails_with "export: missing stream" "missing.sorvel: No such file or directory" \
  "$export_" --wav out/s.wav missing.sorvel
fails_with "export: full device" "No space left on device" "$export_" --raw-video /dev/full test.sorvel
# A file size limit fails a write half way, as a full disk does, without needing root.
fails_with "write fails half way" "File too large" \
  sh -c 'trap "" XFSZ; ulimit -f 40; exec "$0" --quiet clip.mkv out/o.sorvel' "$encode"
mkdir tiny
if mount -t tmpfs -o size=64k tmpfs tiny 2>/dev/null; then
  mounted="$work/tiny"
  "$encode" --quiet clip.mkv tiny/o.sorvel 2>err.txt
  status=$?
  if [ "$status" = 1 ] && grep -q "No space left on device" err.txt && [ -z "$(ls -A tiny)" ]; then
    ok "full disk"
  else
    bad "full disk: status $status, stderr: $(cat err.txt), left: $(ls -A tiny)"
  fi
  umount tiny && mounted=""
else
  echo "skip: full disk (cannot mount a small tmpfs here)"
fi

echo "$fails failed"
[ "$fails" -eq 0 ]
