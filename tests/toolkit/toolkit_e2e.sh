#!/bin/sh
# The stream tools end to end: a video through ffmpeg and back in sync (pictures within the
# quality bound, sound within a step of ffmpeg's own soxr conversion), a folder of PNG pictures and
# a WAV file and back (source picture n in frame n + 2, the sound in place, two closing frames;
# and in sync, byte for byte), the demo (the same bytes every time, the test stream's tune), the
# MP4 recipe of docs/toolkit.md, a short last frame, the progress bar, bad inputs and failed
# writes that must end with a clear message and leave no output behind (and a device as it was),
# and a table per program of outputs refused, followed and undone (same file as an input, links,
# failures, signals, pipes, memory limits).
# Usage: toolkit_e2e.sh ENCODE EXPORT DEMOGEN
# With SORVEL_SANITIZED set (a sanitizer build) the cases under a memory limit are skipped.
set -u
encode=$1 export_=$2 demogen=$3
fixtures=$(cd "$(dirname "$0")/../fuzz" && pwd)
for v in encode export_ demogen; do
  eval "p=\$$v"
  case $p in /*) ;; *) eval "$v=\$PWD/\$p" ;; esac
done
. "$(dirname "$0")/../../support/harness.sh"
work=$(mktemp -d)
mounted=""
cleanup() {
  [ -n "$mounted" ] && umount "$mounted" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
size() { wc -c <"$1" | tr -d ' '; }

# A 2-second clip: ffmpeg's Mandelbrot zoom with a 440 Hz tone, stored losslessly.
ffmpeg -v error -f lavfi -i mandelbrot=size=320x240:rate=25 -f lavfi -i sine=f=440:r=44100 \
  -t 2 -c:v ffv1 -c:a pcm_s16le clip.mkv || { harness_fail "cannot make the clip"; harness_finish; }

# --- a video through ffmpeg and back, in sync ---
# Stretched, as the reference below is (the clip is 4:3).
if "$encode" --quiet --fit stretch clip.mkv clip.sorvel && [ "$(size clip.sorvel)" = $((27 * 5658)) ]; then
  harness_ok "video: 2 s make 25 frames and the two closing frames"
else
  harness_fail "video: encode, or the stream is not 27 frames"
fi
"$export_" --in-sync --blend --raw-video shown.rgb --raw-audio shown.u8 clip.sorvel
ffmpeg -v error -i clip.mkv -vf fps=12.5,scale=152:88:flags=area -pix_fmt rgb24 -f rawvideo ref.rgb
ffmpeg -v error -i clip.mkv -af aresample=8000:resampler=soxr -ac 1 -f u8 ref.u8
psnr=$(ffmpeg -hide_banner -f rawvideo -pix_fmt rgb24 -s 152x88 -i shown.rgb \
  -f rawvideo -pix_fmt rgb24 -s 152x88 -i ref.rgb -lavfi psnr -f null - 2>&1 |
  sed -n 's/.*average:\([0-9.]*\).*/\1/p')
# On this zoom the naive encoder reaches about 14 dB and the bound without cell limits about 18.
if [ -n "$psnr" ] && awk "BEGIN { exit !($psnr >= 16.0) }"; then
  harness_ok "video: blend PSNR $psnr dB"
else
  harness_fail "video: blend PSNR '$psnr' dB, want at least 16"
fi
# The sound: as ffmpeg's soxr makes it to within one step (the rounding to 8 bits differs).
far=$(od -An -v -tu1 -w1 shown.u8 >a.txt && od -An -v -tu1 -w1 ref.u8 >b.txt &&
  paste a.txt b.txt | awk '{ d = $1 - $2; if (d > 1 || d < -1) n++ } END { print n + 0 }')
if [ "$(size shown.u8)" = 16000 ] && [ "$far" = 0 ]; then
  harness_ok "video: sound in place, within a step of ffmpeg's soxr conversion"
else
  harness_fail "video: sound $(size shown.u8) samples, $far more than a step from ffmpeg's soxr conversion"
fi

# A name that a shell or ffmpeg would read as something else is only a name here.
weird='-a name;$(touch pwned) `touch pwned`|x:y.mkv'
cp clip.mkv "./$weird"
if "$encode" --quiet --fit stretch -- "$weird" weird.sorvel && cmp -s weird.sorvel clip.sorvel &&
  [ ! -e pwned ]; then
  harness_ok "video: a name with spaces, quotes, a colon and a leading dash"
else
  harness_fail "video: the odd name was not taken as a plain file name"
fi

# An ffprobe that ends its lines with CRLF, as a Windows build writing text does: the same stream.
mkdir crlf
printf '#!/bin/sh\nprintf "codec_type=video\\r\\ncodec_type=audio\\r\\nduration=2.000000\\r\\n"\n' >crlf/ffprobe
chmod +x crlf/ffprobe
ln -s "$(command -v ffmpeg)" crlf/ffmpeg
if PATH="$work/crlf:$PATH" "$encode" --quiet --fit stretch clip.mkv crlf.sorvel 2>crlf.err &&
  cmp -s crlf.sorvel clip.sorvel; then
  harness_ok "video: probe lines ending in CRLF"
else
  harness_fail "video: probe lines ending in CRLF: $(cat crlf.err)"
fi

# --- sound of more than one channel: mixed to mono the same through a video and through --wav ---
# A 440 Hz tone at another level in each channel, all in phase, so the mono mix is a tone whose
# level says each channel's share: the average of a stereo pair; for 5.1 the two sides halved,
# the centre at -3 dB, the surrounds at -3 dB and halved, the low-frequency channel left out.
# The level is over the whole stream, 25 frames of the tone and 2 closing ones: 0.33 dB below
# the tone's own.
mkdir snd-pics
ffmpeg -v error -f lavfi -i color=c=gray:size=152x88:rate=12.5 -frames:v 25 snd-pics/frame-%05d.png
level() { # level FILE: the mean level in dB, as ffmpeg's volumedetect measures it
  ffmpeg -hide_banner -nostdin -i "$1" -af volumedetect -f null - 2>&1 |
    sed -n 's/.*mean_volume: \([-0-9.]*\) dB.*/\1/p'
}
#    layout  each channel's level (of full scale)  the mono mix's level (dB)
while read -r layout levels want; do
  tone=""
  for l in $(echo "$levels" | tr , ' '); do tone="$tone${tone:+|}$l*sin(2*PI*440*t)"; done
  ffmpeg -v error -nostdin -f lavfi -i "aevalsrc=$tone:s=44100:c=$layout:d=2" -c:a pcm_s16le "$layout.wav" &&
    ffmpeg -v error -nostdin -f lavfi -i color=c=gray:size=320x240:rate=25 -i "$layout.wav" -t 2 \
      -c:v ffv1 -c:a pcm_s16le "$layout.mkv" &&
    "$encode" --quiet "$layout.mkv" "$layout-video.sorvel" </dev/null &&
    "$encode" --quiet --wav "$layout.wav" snd-pics "$layout-wav.sorvel" </dev/null &&
    "$export_" --wav "$layout-video.wav" "$layout-video.sorvel" &&
    "$export_" --wav "$layout-wav.wav" "$layout-wav.sorvel"
  video=$(level "$layout-video.wav") wav=$(level "$layout-wav.wav")
  if [ -n "$video" ] && [ -n "$wav" ] && awk "BEGIN { d = $video - ($wav); e = $wav - ($want)
      exit !(d <= 0.2 && d >= -0.2 && e <= 0.2 && e >= -0.2) }"; then
    harness_ok "sound: $layout mixed to mono at $want dB: through a video $video, --wav $wav"
  else
    harness_fail "sound: $layout through a video '$video' dB, through --wav '$wav' dB, want $want"
  fi
done <<EOF
stereo 0.6,0.2                 -11.30
5.1    0.6,0.2,0.4,0.5,0.2,0.2 -5.02
EOF

# --- PNG pictures and a WAV file and back: the test stream is exactly showable with calm rows,
# so nothing changes ---
"$demogen" --test --frames 20 test.sorvel
"$export_" --blend --png pics --wav test.wav test.sorvel
if [ "$(ls pics | wc -l)" = 20 ] && [ "$(size test.wav)" = $((44 + 20 * 640)) ]; then
  harness_ok "export: 20 pictures and 12800 samples"
else
  harness_fail "export: wrong number of pictures or samples"
fi
# Frame n + 2 of the encoded stream carries picture n, frame n still the sound of frame n, and two
# silent frames close it.
"$encode" --quiet --wav test.wav pics again.sorvel
"$export_" --blend --raw-video a.rgb --raw-audio a.u8 test.sorvel
"$export_" --blend --raw-video b.rgb --raw-audio b.u8 again.sorvel
picture=$((152 * 88 * 3))
head -c $((2 * picture)) b.rgb >b-first.rgb
head -c "$picture" a.rgb >a-first.rgb
cat a-first.rgb a-first.rgb >a-twice.rgb
silence=$(tail -c 1280 b.u8 | od -An -v -tu1 -w1 | sort -u | tr -d ' \n')
if [ "$(size again.sorvel)" = $((22 * 5658)) ] && tail -c +$((2 * picture + 1)) b.rgb | cmp -s a.rgb - &&
  cmp -s b-first.rgb a-twice.rgb && head -c 12800 b.u8 | cmp -s a.u8 - && [ "$silence" = 128 ]; then
  harness_ok "pictures: picture n in frame n + 2 (the first twice before it), sound in place, two silent closing frames"
else
  harness_fail "pictures: the encoded stream is not the source with its pictures two frames later"
fi
# In sync, the stream's round trip changes nothing: the movie has each picture with its sound.
"$export_" --in-sync --blend --png sync-pics --wav sync.wav again.sorvel
"$encode" --quiet --wav sync.wav sync-pics again2.sorvel
if [ "$(ls sync-pics | wc -l)" = 20 ] && [ "$(size sync.wav)" = $((44 + 20 * 640)) ] &&
  cmp -s again.sorvel again2.sorvel; then
  harness_ok "pictures: in sync, stream -> pictures and sound -> stream byte for byte"
else
  harness_fail "pictures: the round trip in sync differs ($(ls sync-pics | wc -l) pictures)"
fi
# --in-sync needs a picture with sound: a stream of two frames has none.
head -c $((2 * 5658)) test.sorvel >two.sorvel
if ! "$export_" --in-sync --wav two.wav two.sorvel 2>two.err && [ ! -e two.wav ] &&
  grep -q "two.sorvel: 2 frames; --in-sync needs at least 3" two.err; then
  harness_ok "export: --in-sync refuses a stream of two frames"
else
  harness_fail "export: --in-sync on two frames: $(cat two.err)"
fi

# --- the demo: the same bytes every time, and the test stream's tune sample for sample ---
"$demogen" --frames 20 demo.sorvel && "$demogen" --frames 20 demo-again.sorvel
"$export_" --wav demo.wav demo.sorvel
if cmp -s demo.sorvel demo-again.sorvel && [ "$(size demo.sorvel)" = $((20 * 5658)) ]; then
  harness_ok "demo: the same 20 frames twice"
else
  harness_fail "demo: two runs differ, or not 20 frames"
fi
if cmp -s demo.wav test.wav; then
  harness_ok "demo: the tune of the test stream"
else
  harness_fail "demo: its sound differs from the test stream's"
fi

# --- the MP4 recipe of docs/toolkit.md ---
"$export_" --in-sync --wav demo-sound.wav demo.sorvel &&
  "$export_" --in-sync --raw-video - demo.sorvel |
  ffmpeg -v error -f rawvideo -pix_fmt rgb24 -video_size 608x352 -framerate 12.5 -i - \
    -i demo-sound.wav -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest demo.mp4
streams=$(ffprobe -v error -show_entries stream=codec_type,width -of csv=p=0 demo.mp4 | tr '\n' ' ')
case "$streams" in
  *"video,608"*audio*) harness_ok "mp4: video 608 wide and sound ($streams)" ;;
  *) harness_fail "mp4: streams '$streams'" ;;
esac

# --- a short last frame is exported as the player plays it, with a warning ---
head -c $((5658 * 3 / 2)) test.sorvel >short.sorvel
"$export_" --png short 2>short.err short.sorvel
if [ "$(ls short | wc -l)" = 2 ] && grep -q "warning: the last frame is short (2829 of 5658" short.err; then
  harness_ok "short last frame: two pictures and a warning"
else
  harness_fail "short last frame: $(ls short | wc -l) pictures, stderr: $(cat short.err)"
fi

# --- the progress bar on a terminal: no estimate before the pace is known, the time taken last ---
if command -v script >/dev/null; then
  script -qec "'$encode' clip.mkv progress.sorvel" /dev/null >progress.txt 2>&1
  tr '\r' '\n' <progress.txt | grep frames >lines.txt
  if head -1 lines.txt | grep -q "1/27 frames" && ! head -1 lines.txt | grep -q "left\|fps" &&
    grep "27/27 frames" lines.txt | tail -1 | grep -q "fps  [0-9]*:[0-9][0-9] taken"; then
    harness_ok "progress bar"
  else
    harness_fail "progress bar: $(head -1 lines.txt) ... $(tail -2 lines.txt)"
  fi
  # At any width every redraw stays below it (a line as wide would wrap and leave a stale line);
  # the count stays while there is room for it.
  for cols in 100 40 24 8; do
    script -qec "stty cols $cols; '$encode' clip.mkv progress.sorvel" /dev/null >progress.txt 2>&1
    widest=$(tr '\r' '\n' <progress.txt | sed 's/\x1b\[K//g' | grep -v "written to" |
      awk '{ if (length($0) > m) m = length($0) } END { print m + 0 }')
    if [ "$widest" -lt "$cols" ] && { [ "$cols" -lt 40 ] || grep -q "27/27 frames" progress.txt; }; then
      harness_ok "progress bar in $cols columns: lines of at most $widest"
    else
      harness_fail "progress bar in $cols columns: a line of $widest"
    fi
  done
else
  echo "skip: progress bar (no script command)"
fi

# --- binary data onto a terminal is refused: status 2, one line, nothing written ---
if command -v script >/dev/null; then
  for c in "export --raw-audio|--raw-audio -: standard output is a terminal; give a file name or a pipe|'$export_' --raw-audio - test.sorvel" \
    "export --wav|--wav -: standard output is a terminal|'$export_' --wav - test.sorvel" \
    "encode|sorvel-encode: standard output is a terminal; give a file name or a pipe|'$encode' --quiet --wav test.wav pics -"; do
    name=${c%%|*} rest=${c#*|} want=${rest%%|*} cmd=${rest#*|}
    script -qec "$cmd; echo status=\$?" /dev/null >tty.txt 2>&1
    if grep -qF -- "$want" tty.txt && grep -q "status=2" tty.txt && [ "$(wc -c <tty.txt)" -lt 300 ]; then
      harness_ok "terminal: $name - refused"
    else
      harness_fail "terminal: $name -: $(head -c 300 tty.txt | tr -cd '[:print:]\n')"
    fi
  done
else
  echo "skip: binary onto a terminal (no script command)"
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
    harness_ok "$name"
  else
    harness_fail "$name: status $status, stderr: $(cat err.txt), left: $(ls -A out | tr '\n' ' ')"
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
fails_with "export: a video given as the stream" \
  "clip.mkv: this looks like a Matroska or WebM video, not a stream; sorvel-encode makes streams" \
  "$export_" --wav out/s.wav clip.mkv
fails_with "export: a device given as the stream" "/dev/zero: a device, not a stream" \
  timeout 30 "$export_" --raw-audio /dev/null /dev/zero
fails_with "export: full device" "No space left on device" "$export_" --raw-video /dev/full test.sorvel
# A file size limit fails a write half way, as a full disk does, without needing root.
fails_with "write fails half way" "File too large" \
  sh -c 'trap "" XFSZ; ulimit -f 40; exec "$0" --quiet clip.mkv out/o.sorvel' "$encode"
fails_with "demogen: write fails half way, the part written removed" \
  "sorvel-demogen: cannot write out/d.sorvel" \
  sh -c 'trap "" XFSZ; ulimit -f 40; exec "$0" --frames 20 out/d.sorvel' "$demogen"
# A failed write to a device leaves the device: a /dev/full of this test's own (mknod needs root).
if mknod full c 1 7 2>/dev/null; then
  "$demogen" --frames 2 full 2>err.txt
  status=$?
  if [ "$status" = 1 ] && grep -q "sorvel-demogen: cannot write full" err.txt && [ -c full ]; then
    harness_ok "demogen: a device that fails the write stays"
  else
    harness_fail "demogen: to a full device: status $status, stderr: $(cat err.txt), $(ls -l full 2>&1)"
  fi
else
  echo "skip: demogen to a full device (cannot make a device node here)"
fi
mkdir tiny
if mount -t tmpfs -o size=64k tmpfs tiny 2>/dev/null; then
  mounted="$work/tiny"
  "$encode" --quiet clip.mkv tiny/o.sorvel 2>err.txt
  status=$?
  if [ "$status" = 1 ] && grep -q "No space left on device" err.txt && [ -z "$(ls -A tiny)" ]; then
    harness_ok "full disk"
  else
    harness_fail "full disk: status $status, stderr: $(cat err.txt), left: $(ls -A tiny)"
  fi
  umount tiny && mounted=""
else
  echo "skip: full disk (cannot mount a small tmpfs here)"
fi

# --- outputs: refused, followed, undone; a table per program ---
# Every case starts from a fresh folder t/ holding in.sorvel (3 frames), clip.mkv, pics/ (the
# 3 pictures of in.sorvel) and s.wav, then runs its setup there.
"$demogen" --frames 3 in3.sorvel
"$export_" --blend --png pics3 --wav s3.wav in3.sorvel
hex() { od -An -tx1 -j"$2" -N"$3" "$1" | tr -d ' \n'; }
# Every file's name, type, size, link and content, to compare before and after.
fingerprint() { find . -printf '%p %y %s %l\n' | sort; find . -type f -exec md5sum {} + | sort; }
# interrupt SIGNAL PATTERN COMMAND...: runs COMMAND in the background with SIGNAL's default action
# (a background job would ignore SIGINT), waits until a file matching PATTERN exists, sends
# SIGNAL and returns COMMAND's status.
interrupt() {
  sig=$1 pattern=$2
  shift 2
  env --default-signal="$sig" "$@" &
  pid=$!
  i=0
  while ! ls $pattern >/dev/null 2>&1 && [ $i -lt 1200 ]; do
    sleep 0.05
    i=$((i + 1))
  done
  kill -"$sig" "$pid"
  wait "$pid"
}
# row NAME STATUS MESSAGE SETUP COMMAND CHECK: runs SETUP, then COMMAND in t/, and wants STATUS,
# MESSAGE in standard error (empty: nothing wanted) and CHECK to hold in t/; CHECK "same" wants
# every file as it was before COMMAND. No temporary or kept-aside file may be left in any case.
row() {
  name=$1 want_status=$2 want_msg=$3 setup=$4 cmd=$5 check=$6
  rm -rf t && mkdir t && cp in3.sorvel t/in.sorvel && cp clip.mkv t/ && cp -r pics3 t/pics &&
    cp s3.wav t/s.wav
  (cd t && eval "$setup")
  before=$(cd t && fingerprint)
  (cd t && eval "$cmd") >/dev/null 2>err.txt
  status=$?
  if [ "$check" = same ]; then
    [ "$(cd t && fingerprint)" = "$before" ]
  else
    (cd t && eval "$check")
  fi
  checked=$?
  left=$(cd t && find . -name '*.tmp-*' -o -name '*.old-*')
  if [ "$status" = "$want_status" ] && { [ -z "$want_msg" ] || grep -qF -- "$want_msg" err.txt; } &&
    [ "$checked" = 0 ] && [ -z "$left" ]; then
    harness_ok "$name"
  else
    harness_fail "$name: status $status (want $want_status), stderr: $(cat err.txt), check $check: $checked, left over: $left"
  fi
}
same_as="it is the same file as the input"
wav_sizes() { [ "$(hex "$1" 4 4)" = "$2" ] && [ "$(hex "$1" 40 4)" = "$3" ]; }
# 3 frames: 1920 samples, RIFF size 1956 (little-endian a4 07, 80 07).
right=a4070000 right_data=80070000 unknown=ffffffff

# sorvel-encode
row "encode: output is the input" 1 "cannot write clip.mkv: $same_as clip.mkv" \
  '' '"$encode" --quiet clip.mkv clip.mkv' same
row "encode: output is the input through a hard link" 1 "cannot write hard.mkv: $same_as clip.mkv" \
  'ln clip.mkv hard.mkv' '"$encode" --quiet clip.mkv hard.mkv' same
row "encode: output is the input through a symbolic link" 1 \
  "cannot write soft.mkv: $same_as clip.mkv" \
  'ln -s clip.mkv soft.mkv' '"$encode" --quiet clip.mkv soft.mkv' same
row "encode: output is the WAV file" 1 "cannot write s.wav: $same_as s.wav" \
  '' '"$encode" --quiet --wav s.wav pics s.wav' same
row "encode: output is one of the pictures" 1 \
  "cannot write pics/frame-00001.png: $same_as pics/frame-00001.png" \
  '' '"$encode" --quiet --wav s.wav pics pics/frame-00001.png' same
row "encode: output a link, written to its target" 0 "" \
  'echo old >t.sorvel && ln -s t.sorvel o.sorvel' '"$encode" --quiet clip.mkv o.sorvel' \
  '[ -L o.sorvel ] && [ "$(size t.sorvel)" = $((27 * 5658)) ]'
row "encode: output in a missing folder" 1 "cannot write nodir/o.sorvel: No such file or directory" \
  '' '"$encode" --quiet clip.mkv nodir/o.sorvel' same
row "encode: a bad picture half way keeps the older output" 1 \
  "a2.png: the picture is 160 x 88, not 152 x 88" \
  'echo old >o.sorvel && mkdir mixed && cp pics/frame-00000.png mixed/a1.png &&
   cp ../wrong/p1.png mixed/a2.png' '"$encode" --quiet mixed o.sorvel' same
row "encode: a write failing half way keeps the older output" 1 "File too large" \
  'echo old >o.sorvel' 'trap "" XFSZ; ulimit -f 40; "$encode" --quiet clip.mkv o.sorvel' same
# The third picture is a FIFO that nobody writes: the encoder waits there with its output open.
row "encode: SIGTERM mid-run keeps the older output" 143 "" \
  'echo old >o.sorvel && rm pics/frame-00002.png && mkfifo pics/frame-00002.png' \
  'interrupt TERM "o.sorvel.tmp-*" "$encode" --quiet --wav s.wav pics o.sorvel' same

# Inputs that can be read once are kept once; a device is refused (every case within 30 s).
row "encode: a FIFO as the video, kept once" 0 "" \
  'mkfifo f.mkv' '{ cat clip.mkv >f.mkv & } && timeout 30 "$encode" --quiet --fit stretch f.mkv o.sorvel' \
  'cmp -s o.sorvel ../clip.sorvel'
if command -v bash >/dev/null; then
  row "encode: process substitution as the video, kept once" 0 "" \
    '' 'timeout 30 bash -c "\"\$0\" --quiet --fit stretch <(cat clip.mkv) o.sorvel" "$encode"' \
    'cmp -s o.sorvel ../clip.sorvel'
fi
row "encode: a FIFO as the --wav file, kept once" 0 "" \
  'mkfifo w.fifo' '{ cat s.wav >w.fifo & } && timeout 30 "$encode" --quiet --wav w.fifo pics o.sorvel' \
  '"$encode" --quiet --wav s.wav pics r.sorvel && cmp -s o.sorvel r.sorvel'
row "encode: a FIFO as the --wav file with --normalize (two passes)" 0 "" \
  'mkfifo w.fifo' \
  '{ cat s.wav >w.fifo & } && timeout 30 "$encode" --quiet --normalize --wav w.fifo pics o.sorvel' \
  '"$encode" --quiet --normalize --wav s.wav pics r.sorvel && cmp -s o.sorvel r.sorvel'
row "encode: a character device refused" 1 "/dev/zero: a device, not a video or a folder of pictures" \
  '' 'timeout 30 "$encode" --quiet /dev/zero o.sorvel' same

# SIGTERM while a FIFO's writer (this shell) holds it open with part of a video in it: the run
# is undone and no helper is left running.
rm -rf t && mkdir t && mkfifo "t/lonely-$$.mkv"
exec 7<>"t/lonely-$$.mkv"
head -c 30000 clip.mkv >&7
(cd t && exec "$encode" --quiet "lonely-$$.mkv" o.sorvel) 7>&- 2>/dev/null &
pid=$!
wait_for 20 sh -c "ls -l /proc/$pid/fd 2>/dev/null | grep -q sorvel-input ||
  ps -eo args | grep -q '[f]fprobe.*lonely-$$'"
kill -TERM "$pid"
wait "$pid"
status=$?
exec 7>&-
helpers=$(ps -eo pid=,args= | grep "[f]f.*lonely-$$" | awk '{ print $1 }')
if [ "$status" = 143 ] && [ -z "$helpers" ] && [ -z "$(ls t | grep -v lonely)" ]; then
  harness_ok "encode: SIGTERM on a FIFO's reading leaves no helper and no output"
else
  harness_fail "encode: SIGTERM on a FIFO's reading: status $status, helpers left: $helpers, files: $(ls t)"
  for p in $helpers; do kill -KILL "$p"; done
fi

# sorvel-export
row "export: --wav is the stream" 1 "cannot write in.sorvel: $same_as in.sorvel" \
  '' '"$export_" --wav in.sorvel in.sorvel' same
row "export: --raw-audio is the stream through a hard link" 1 \
  "cannot write hard.sorvel: $same_as in.sorvel" \
  'ln in.sorvel hard.sorvel' '"$export_" --raw-audio hard.sorvel in.sorvel' same
row "export: --raw-video is the stream through a symbolic link, nothing else written" 1 \
  "cannot write soft.sorvel: $same_as in.sorvel" \
  'ln -s in.sorvel soft.sorvel' '"$export_" --wav o.wav --raw-video soft.sorvel in.sorvel' same
row "export: standard output appends to the stream" 1 "cannot write -: $same_as in.sorvel" \
  '' '"$export_" --raw-audio - in.sorvel >>in.sorvel' same
row "export: output a link, written to its target" 0 "" \
  'echo old >t.wav && ln -s t.wav o.wav' '"$export_" --wav o.wav in.sorvel' \
  '[ -L o.wav ] && [ "$(size t.wav)" = 1964 ] && wav_sizes t.wav $right $right_data'
row "export: output in a missing folder keeps the older WAV" 1 \
  "cannot write nodir/v.rgb: No such file or directory" \
  'echo old >o.wav' '"$export_" --wav o.wav --raw-video nodir/v.rgb in.sorvel' same
row "export: one output of several fails, none is left" 1 \
  "cannot write /dev/full: No space left on device" \
  '' '"$export_" --wav o.wav --raw-audio o.u8 --png p --raw-video /dev/full in.sorvel' same
row "export: a PNG that cannot be written says why" 1 \
  "cannot write p/frame-00000.png: File too large" \
  '' 'trap "" XFSZ; ulimit -f 4; "$export_" --png p in.sorvel' same
# A folder holding a longer export's frames is refused before anything is written; nothing is
# removed by its name.
row "export: --png into a folder with a longer export's frames" 1 \
  "p/frame-00003.png is left from a longer export" \
  'mkdir p && for i in 0 1 2 3 4; do echo old >p/frame-0000$i.png; done' \
  '"$export_" --wav o.wav --png p in.sorvel' same
row "export: --wav and --raw-audio both to standard output" 1 \
  "only one of --wav, --raw-video and --raw-audio can go to standard output" \
  '' '"$export_" --wav - --raw-audio - in.sorvel' same
row "export: a write failing half way keeps the older pictures" 1 "File too large" \
  'mkdir p && echo old >p/frame-00000.png && echo old >p/frame-00001.png' \
  'trap "" XFSZ; ulimit -f 2000; "$export_" --png p --raw-video v.rgb in.sorvel' same
# The stream is a FIFO this shell holds open after three frames: the export waits for more.
row "export: SIGINT mid-run keeps the older WAV" 130 "" \
  'echo old >o.wav && mkfifo f.sorvel' \
  'exec 7<>f.sorvel; cat in.sorvel >&7
   interrupt INT "o.wav.tmp-*" "$export_" --wav o.wav --raw-audio o.u8 f.sorvel 7>&-' same
# Outputs against each other and against the stream, before anything is written.
row "export: --wav and --raw-audio name the same file" 1 "cannot write o.u8: it is the same file as --wav o.u8" \
  '' '"$export_" --wav o.u8 --raw-audio o.u8 in.sorvel' same
row "export: --raw-video is --wav through a hard link" 1 "cannot write h.wav: it is the same file as --wav o.wav" \
  'echo old >o.wav && ln o.wav h.wav' '"$export_" --wav o.wav --raw-video h.wav in.sorvel' same
row "export: --raw-audio is --wav through ./ and a symbolic link to the folder" 1 \
  "cannot write l/o.wav: it is the same file as --wav ./o.wav" \
  'ln -s . l' '"$export_" --wav ./o.wav --raw-audio l/o.wav in.sorvel' same
row "export: --wav is one of the --png pictures" 1 \
  "cannot write p/frame-00000.png: it is the same file as --wav p/frame-00000.png" \
  '' '"$export_" --png p --wav p/frame-00000.png in.sorvel' same
row "export: --raw-video is one of the --png pictures, already there" 1 \
  "cannot write p/frame-00002.png: it is the same file as --raw-video ./p/../p/frame-00002.png" \
  'mkdir p && echo old >p/frame-00002.png' \
  '"$export_" --png p --raw-video ./p/../p/frame-00002.png in.sorvel' same
row "export: the stream is one of the --png pictures" 1 \
  "cannot write p/frame-00001.png: it is the same file as the input p/frame-00001.png" \
  'mkdir p && mv in.sorvel p/frame-00001.png' '"$export_" --png p --wav o.wav p/frame-00001.png' same
row "export: --wav and --raw-audio both to /dev/null" 0 "" \
  '' '"$export_" --wav /dev/null --raw-audio /dev/null in.sorvel' same
row "export: --wav beside the --png pictures, named as none of them" 0 "" \
  'mkdir p' '"$export_" --png p --wav p/frame-00003.png in.sorvel' \
  '[ "$(ls p | wc -l)" = 4 ] && wav_sizes p/frame-00003.png $right $right_data'
# A file replaced keeps its permissions.
row "export: a replaced WAV keeps its mode 0600" 0 "" \
  'echo old >o.wav && chmod 600 o.wav' '"$export_" --wav o.wav in.sorvel' \
  '[ "$(stat -c %a o.wav)" = 600 ] && wav_sizes o.wav $right $right_data'
row "encode: a replaced stream keeps its mode 0751" 0 "" \
  'echo old >o.sorvel && chmod 751 o.sorvel' '"$encode" --quiet --wav s.wav pics o.sorvel' \
  '[ "$(stat -c %a o.sorvel)" = 751 ]'
row "encode: a new stream has the umask's mode" 0 "" \
  '' 'umask 027; "$encode" --quiet --wav s.wav pics o.sorvel' '[ "$(stat -c %a o.sorvel)" = 640 ]'
row "export: --wav to a pipe says unknown sizes" 0 "" \
  '' '"$export_" --wav - in.sorvel | cat >p.wav' \
  '[ "$(size p.wav)" = 1964 ] && wav_sizes p.wav $unknown $unknown'
row "export: --wav from a piped stream says the right sizes" 0 "" \
  '' 'cat in.sorvel | "$export_" --wav p.wav /dev/stdin' 'wav_sizes p.wav $right $right_data'
row "export: sound and pictures from a piped stream, both whole" 0 "" \
  '' 'cat in.sorvel | "$export_" --wav p.wav --raw-video p.rgb /dev/stdin' \
  'wav_sizes p.wav $right $right_data && [ "$(size p.rgb)" = $((3 * 608 * 352 * 3)) ]'
row "export: --wav - to a file says the right sizes" 0 "" \
  '' '"$export_" --wav - in.sorvel >p.wav' 'wav_sizes p.wav $right $right_data'
row "export: --wav - appended to a file says unknown sizes" 0 "" \
  'echo x >p.wav' '"$export_" --wav - in.sorvel >>p.wav' \
  '[ "$(hex p.wav 6 4)" = $unknown ] && [ "$(hex p.wav 42 4)" = $unknown ]'

# Memory: under a limit of 200 MB a header that declares 30000 x 30000 pixels (2.7 GB decoded) is
# refused from the header, and a 1 GB sound file is read as far as the pictures need, in blocks.
# ulimit -v and AddressSanitizer do not mix: skipped in sanitizer builds.
if [ -n "${SORVEL_SANITIZED:-}" ]; then
  echo "skip: memory limits (sanitizer build)"
else
  printf 'RIFF\377\377\377\077WAVEfmt \020\0\0\0\001\0\001\0\100\037\0\0\100\037\0\0\001\0\010\0data\0\0\0\100' >big.wav
  truncate -s 1G big.wav # sparse: a 1 GB file of zero bytes that takes no disk space
  row "encode: a 30000 x 30000 picture under a memory limit" 1 \
    "huge/huge-header-30000x30000.png: the picture is 30000 x 30000, not 152 x 88" \
    'mkdir huge && cp "$fixtures/png/huge-header-30000x30000.png" huge/' \
    'ulimit -v 200000; "$encode" --quiet huge o.sorvel' same
  row "encode: a 1 GB WAV file under a memory limit" 0 "" \
    '' 'ulimit -v 200000; "$encode" --quiet --wav ../big.wav pics o.sorvel' \
    '[ "$(size o.sorvel)" = $((5 * 5658)) ]'
  rm -f big.wav
fi

harness_finish
