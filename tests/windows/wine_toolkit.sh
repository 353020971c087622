#!/bin/sh
# sorvel-encode.exe and sorvel-export.exe under Wine against the Linux build:
# - a folder of PNG pictures with an 8000 Hz WAV file encodes to the same bytes (a table of
#   options), and a stream exports to the same PNG, WAV, raw video and raw audio files;
# - ffmpeg's source through the process seam: sorvel-ffmpeg-standin as ffmpeg.exe and ffprobe.exe
#   beside a copy of sorvel-encode.exe in a folder whose name holds spaces and quotes, an input
#   in Cyrillic, from a file and from standard input: the same stream as the Linux build makes
#   through the Linux stand-in;
# - ffmpeg missing (and in the current folder, which is never searched): one line, status 1;
# - the output-file rules, with names in Cyrillic, Greek, Chinese and Arabic: an output that is an
#   input refused, two outputs that are one file (in two cases, or through a hard link) refused, a
#   failed run leaves nothing and keeps an older output;
# - Ctrl+C mid-run (sorvel-ctrl-c) undoes the run and ends ffmpeg with it;
# - a program started with no arguments in a console of its own shows its usage in a box.
# Env: ENCODE EXPORT DEMOGEN STANDIN (the Linux builds), WINBUILD. Exit 77 without the cross build.
here=$(dirname "$0")
export LANG=C.UTF-8 # Wine reads and makes the file names as UTF-8
. "$here/wine_env.sh"
: "${ENCODE:?}" "${EXPORT:?}" "${DEMOGEN:?}" "${STANDIN:?}"
wenc=$WINBUILD/sorvel-encode.exe wexp=$WINBUILD/sorvel-export.exe
[ -f "$wenc" ] && [ -f "$wexp" ] || { echo "SKIP: $wenc is missing: run make windows"; exit 77; }
wine_env_start nosound
cd "$work" || exit 1
# Wine's C runtime writes CRLF on standard error.
crlf() { tr -d '\r' <"$1"; }

# --- the same bytes from the same pictures and sound ---
# A colourful clip (ffmpeg's test pattern), as pictures and an 8000 Hz WAV file, and the test
# stream's own pictures and sound.
mkdir clip
ffmpeg -v error -f lavfi -i testsrc2=size=152x88:rate=12.5 -frames:v 25 clip/f%d.png &&
  ffmpeg -v error -f lavfi -i "sine=f=330:r=8000" -t 2 -c:a pcm_s16le clip.wav || fail "fixtures"
"$DEMOGEN" --test --frames 20 test.sorvel && "$EXPORT" --blend --png calm --wav calm.wav test.sorvel ||
  fail "fixtures"
# same_encode NAME OPTIONS...: the Linux and the Windows encoder on the same input.
same_encode() {
  name=$1
  shift
  "$ENCODE" --quiet "$@" linux.sorvel 2>linux.err &&
    wine "$wenc" --quiet "$@" wine.sorvel 2>wine.err
  status=$?
  if [ "$status" = 0 ] && [ -s linux.sorvel ] && cmp -s linux.sorvel wine.sorvel; then
    harness_ok "encode $name: the same $(wc -c <wine.sorvel) bytes"
  else
    harness_fail "encode $name: status $status, $(cmp linux.sorvel wine.sorvel 2>&1), $(cat linux.err; crlf wine.err)"
  fi
  rm -f linux.sorvel wine.sorvel
}
same_encode "a clip" --wav clip.wav clip
same_encode "a clip, dithered" --dither --wav clip.wav clip
same_encode "a clip, normalized, part of it" --normalize --gain -3 --start 0.4 --duration 1 \
  --wav clip.wav clip
same_encode "the test stream's pictures" --wav calm.wav calm

# same_export NAME OPTIONS...: every output of both exporters on the same stream.
"$ENCODE" --quiet --wav clip.wav clip clip.sorvel
same_export() {
  name=$1
  shift
  mkdir linux wine
  (cd linux && "$EXPORT" "$@" --png p --wav s.wav --raw-video v.rgb --raw-audio a.u8 ../clip.sorvel) &&
    (cd wine && wine "$wexp" "$@" --png p --wav s.wav --raw-video v.rgb --raw-audio a.u8 \
      ../clip.sorvel)
  status=$?
  if [ "$status" = 0 ] && [ "$(ls linux/p | wc -l)" -ge 25 ] && diff -r linux wine >/dev/null; then
    harness_ok "export $name: the same PNG, WAV, raw video and raw audio files"
  else
    harness_fail "export $name: status $status, $(diff -rq linux wine 2>&1 | head -3)"
  fi
  rm -rf linux wine
}
same_export "as shown"
same_export "blended, in sync" --blend --in-sync

# --- ffmpeg's source: the stand-in through both platforms' process seams ---
bin="bin 'x' dir"
mkdir "$bin" linux-bin
cp "$wenc" "$bin/"
cp "$WINBUILD/tests/windows/sorvel-ffmpeg-standin.exe" "$bin/ffmpeg.exe"
cp "$WINBUILD/tests/windows/sorvel-ffmpeg-standin.exe" "$bin/ffprobe.exe"
ln -s "$STANDIN" linux-bin/ffmpeg
ln -s "$STANDIN" linux-bin/ffprobe
video="видео 'клип' 1.mkv"
printf 'video' >"$video"
PATH="$work/linux-bin:$PATH" "$ENCODE" --quiet "$video" linux.sorvel 2>linux.err ||
  harness_fail "encode through the Linux stand-in: $(cat linux.err)"
wine "$bin/sorvel-encode.exe" --quiet "$video" wine.sorvel 2>wine.err
status=$?
if [ "$status" = 0 ] && [ "$(wc -c <linux.sorvel)" = $((32 * 5658)) ] && cmp -s linux.sorvel wine.sorvel; then
  harness_ok "ffmpeg beside the program: pictures and sound through both channels, as on Linux"
else
  harness_fail "ffmpeg beside the program: status $status, $(crlf wine.err), $(cmp linux.sorvel wine.sorvel 2>&1)"
fi
rm -f wine.sorvel
wine "$bin/sorvel-encode.exe" --quiet - wine.sorvel <"$video" 2>wine.err
status=$?
left=$(find "$work/prefix/drive_c" -name 'sorvel-input-*' | head -n 1)
if [ "$status" = 0 ] && cmp -s linux.sorvel wine.sorvel && [ -z "$left" ]; then
  harness_ok "standard input kept in a file for ffprobe and ffmpeg, removed after"
else
  harness_fail "standard input: status $status, $(crlf wine.err), $(cmp linux.sorvel wine.sorvel 2>&1), left: $left"
fi
rm -f wine.sorvel

# ffmpeg missing: only beside the program and on PATH is it looked for, never the current folder.
mkdir alone
cp "$wenc" alone/
(cd "$bin" && wine "$work/alone/sorvel-encode.exe" "../$video" ../none.sorvel) >out.txt 2>err.txt
status=$?
want="sorvel-encode: ffmpeg is not installed (ffprobe.exe is neither beside sorvel-encode.exe nor in a folder on PATH); without it, give a folder of 152 x 88 PNG pictures and --wav FILE"
if [ "$status" = 1 ] && [ "$(crlf err.txt)" = "$want" ] && [ ! -e none.sorvel ]; then
  harness_ok "ffmpeg missing: one line, status 1"
else
  harness_fail "ffmpeg missing: status $status, $(crlf err.txt)"
fi

# --- outputs with names in other scripts: refused, undone, kept ---
hex() { od -An -tx1 "$1" | tr -d ' \n'; }
fingerprint() { find . -printf '%p %y %s\n' | sort; find . -type f -exec md5sum {} + | sort; }
# row NAME STATUS MESSAGE SETUP COMMAND: runs SETUP, then COMMAND in t/ (Windows programs as
# $wenc and $wexp); wants STATUS, MESSAGE in standard error and every file as it was before.
row() {
  name=$1 want_status=$2 want_msg=$3 setup=$4 cmd=$5
  rm -rf t && mkdir t && cp test.sorvel "t/поток.sorvel" && cp -r calm "t/кадры" &&
    cp calm.wav "t/звук.wav"
  (cd t && eval "$setup")
  before=$(cd t && fingerprint)
  (cd t && eval "$cmd") >/dev/null 2>err.bin
  status=$?
  crlf err.bin >err.txt
  after=$(cd t && fingerprint)
  if [ "$status" = "$want_status" ] && grep -qF -- "$want_msg" err.txt && [ "$after" = "$before" ]; then
    harness_ok "$name"
  else
    echo "$before" >before.txt
    echo "$after" >after.txt
    harness_fail "$name: status $status (want $want_status), stderr: $(cat err.txt), files: $(diff before.txt after.txt | head -4)"
  fi
}
same_as="it is the same file as the input"
row "encode: the output is the WAV file (Cyrillic)" 1 "cannot write звук.wav: $same_as звук.wav" \
  '' 'wine "$wenc" --quiet --wav звук.wav кадры звук.wav'
row "encode: the output is a picture through a hard link (Greek)" 1 \
  "cannot write εικόνα.png: $same_as кадры/frame-00003.png" \
  'ln кадры/frame-00003.png εικόνα.png' 'wine "$wenc" --quiet --wav звук.wav кадры εικόνα.png'
row "export: --raw-audio is the stream (Cyrillic)" 1 "cannot write поток.sorvel: $same_as поток.sorvel" \
  '' 'wine "$wexp" --raw-audio поток.sorvel поток.sorvel'
row "encode: a bad picture half way leaves nothing (Chinese)" 1 \
  "a2.png: the picture is 160 x 88, not 152 x 88" \
  'mkdir 混合 && cp кадры/frame-00000.png 混合/a1.png &&
   ffmpeg -v error -f lavfi -i color=c=red:s=160x88 -frames:v 1 混合/a2.png' \
  'wine "$wenc" --quiet 混合 输出.sorvel'
row "encode: a bad picture half way keeps the older output (Arabic)" 1 \
  "a2.png: the picture is 160 x 88, not 152 x 88" \
  'echo old >ناتج.sorvel && mkdir 混合 && cp кадры/frame-00000.png 混合/a1.png &&
   ffmpeg -v error -f lavfi -i color=c=red:s=160x88 -frames:v 1 混合/a2.png' \
  'wine "$wenc" --quiet 混合 ناتج.sorvel'
row "export: one output of several fails, the older WAV and pictures kept (Greek)" 1 \
  "cannot write λείπει/v.rgb" \
  'echo old >ήχος.wav && mkdir εικόνες && echo old >εικόνες/frame-00000.png' \
  'wine "$wexp" --wav ήχος.wav --png εικόνες --raw-video λείπει/v.rgb поток.sorvel'
row "export: a missing stream (Chinese)" 1 "没有.sorvel: No such file or directory" \
  '' 'wine "$wexp" --wav 声音.wav 没有.sorvel'
# Outputs against each other, as Windows names them: in any case, the same file.
row "export: --wav and --raw-audio one new file in two cases (Cyrillic)" 1 \
  "cannot write новый.wav: it is the same file as --wav НОВЫЙ.wav" \
  '' 'wine "$wexp" --wav НОВЫЙ.wav --raw-audio новый.wav поток.sorvel'
row "export: --raw-video the WAV file through a hard link" 1 \
  "cannot write связь.wav: it is the same file as --wav звук.wav" \
  'ln звук.wav связь.wav' 'wine "$wexp" --wav звук.wav --raw-video связь.wav поток.sorvel'
# And written where asked when the run succeeds.
rm -rf t && mkdir t && cp test.sorvel "t/поток.sorvel"
(cd t && wine "$wexp" --png "кадры ü" --wav "звук 声.wav" поток.sorvel) 2>err.bin
if [ "$(ls "t/кадры ü" | wc -l)" = 20 ] && cmp -s "t/звук 声.wav" calm.wav &&
  [ -z "$(find t -name '*.tmp-*' -o -name '*.old-*')" ]; then
  harness_ok "export: pictures and sound under names in other scripts"
else
  harness_fail "export under other scripts' names: $(crlf err.bin), $(ls t)"
fi

# --- Ctrl+C mid-run: ffmpeg (the stand-in) hangs after its frames with the output open, deaf to
# Ctrl+C itself, so that only the job object ends it. On a terminal's console (script), where Wine
# delivers console events; sorvel-ctrl-c sets the console's code page to 437 first and says when
# the encoder, which writes UTF-8 on it, has not put it back.
echo old >ctrl.sorvel
# Ctrl+C once the stand-in beats: the encoder has its output open (before it starts ffmpeg) and
# has read every frame.
SORVEL_STANDIN_HANG=beat script -qec "wine \"$WINBUILD/tests/windows/sorvel-ctrl-c.exe\" beat \
  \"$bin/sorvel-encode.exe\" --quiet \"$video\" ctrl.sorvel" /dev/null </dev/null >break.out 2>&1
# Wine's console draws the line with escape sequences and cursor moves.
said=$(sed 's/\x1b\[[?0-9;]*[A-Za-z]//g' break.out | tr -d ' \r\n')
# The count's file as it was after the run, and a second later: a stand-in still running changes
# it ten times a second. Its time and size, since one ended while writing leaves it empty.
beat1=$(stat -c '%y %s' beat 2>/dev/null)
sleep 1
beat2=$(stat -c '%y %s' beat 2>/dev/null)
if [ "$said" = 0xc000013a ] && [ "$(cat ctrl.sorvel)" = old ] &&
  [ -z "$(find . -maxdepth 1 -name 'ctrl.sorvel.*')" ] && [ -n "$beat1" ] && [ "$beat1" = "$beat2" ]; then
  harness_ok "Ctrl+C: the run undone, the older output kept, ffmpeg ended with it, the code page put back"
else
  harness_fail "Ctrl+C: said '$said', ctrl.sorvel: $(head -c 8 ctrl.sorvel), left: $(ls ctrl.sorvel.* 2>/dev/null), beats $beat1 $beat2"
fi

# --- double-clicked: the usage in a box; from a shell's console: on the console ---
wintool() { wine "$WINBUILD/tests/windows/sorvel-wintool.exe" "$@"; }
script -qec "wine \"$wenc\"" /dev/null >console.out 2>&1 </dev/null &
console_pid=$!
bg_pids="$bg_pids $console_pid"
if wait_for 60 wintool info sorvel-encode && wintool text sorvel-encode | grep -q "^usage: sorvel-encode"; then
  wintool close sorvel-encode
  if wait_for 60 sh -c "! kill -0 $console_pid"; then
    harness_ok "double-clicked: the usage in a box"
  else
    harness_fail "double-clicked: the program did not end after the box"
  fi
else
  harness_fail "double-clicked: no box with the usage"
fi
script -qec "wine cmd /c \"$wexp\"" /dev/null >console.out 2>&1 </dev/null &
console_pid=$!
bg_pids="$bg_pids $console_pid"
wait_for 60 sh -c "! kill -0 $console_pid" || harness_fail "from cmd: did not end"
if ! wintool info sorvel-export >/dev/null &&
  sed 's/\x1b\[[?0-9;]*[A-Za-z]//g' console.out | tr -d ' \r' | grep -q '^usage:sorvel-export'; then
  harness_ok "from cmd's console: the usage there, no box"
else
  harness_fail "from cmd's console: $(head -c 300 console.out)"
fi

harness_finish
