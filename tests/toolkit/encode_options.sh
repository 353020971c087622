#!/bin/sh
# sorvel-encode's sources and options end to end, on small fixtures made here: sound and picture
# on the source's timeline (a sound that starts late, a picture that starts late), the resampler's
# stop band and passband on both ways in, each option (--fit, --start, --duration, standard input,
# --audio-track, --gain, --normalize), each program's --version, --help, -h and --, the manual
# pages' SEE ALSO, and a table of bad command lines for each program (a line that names the
# problem, a line that says where the full usage is, status 2).
# Usage: encode_options.sh ENCODE EXPORT DEMOGEN THUMBNAIL   (SORVEL_VERSION: the version they
# must say)
set -u
encode=$1 export_=$2 demogen=$3 thumbnail=$4
for v in encode export_ demogen thumbnail; do
  eval "p=\$$v"
  case $p in /*) ;; *) eval "$v=\$PWD/\$p" ;; esac
done
. "$(dirname "$0")/../../support/harness.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export LC_ALL=C
size() { wc -c <"$1" | tr -d ' '; }
picture=$((152 * 88 * 3))
ff() { ffmpeg -v error -y "$@"; }

# The first sample of a raw 8-bit file that is more than 50 steps off silence.
onset() { od -An -v -tu1 -w1 "$1" | awk '{ v = $1 - 128; if (v > 50 || v < -50) { print NR - 1; exit } }'; }
# The largest distance from silence in a raw 8-bit file.
peak() { od -An -v -tu1 -w1 "$1" | awk '{ v = $1 - 128; if (v < 0) v = -v; if (v > m) m = v } END { print m + 0 }'; }
# The first picture of a raw 152 x 88 rgb24 file whose middle pixel is white (not grey).
first_white() {
  od -An -v -tu1 -w"$picture" "$1" |
    awk -v at=$(((44 * 152 + 76) * 3 + 1)) '{ if ($at > 220) { print NR - 1; exit } }'
}
# The pixel at ROW COLUMN of the first picture of a raw 152 x 88 rgb24 file: "r g b".
pixel() { od -An -tu1 -j $((($2 * 152 + $3) * 3)) -N3 "$1" | awk '{ print $1, $2, $3 }'; }
# in RANGE-LOW RANGE-HIGH VALUE
within() { [ -n "$3" ] && [ "$3" -ge "$1" ] && [ "$3" -le "$2" ]; }

# --- fixtures: a 1 kHz square burst of 50 ms at full +-100 (starting at its peak), made here as
# raw samples; grey pictures that turn white at a given time ---
awk 'BEGIN { for (i = 0; i < 16000; i++) printf "%c", (i < 400 ? (i % 8 < 4 ? 228 : 28) : 128) }' >burst.u8
ff -f u8 -ar 8000 -ac 1 -i burst.u8 -ar 44100 -c:a pcm_s16le burst.wav
# grey VIDEO SECONDS WHITE_FROM: grey pictures at 25 per second, white from WHITE_FROM seconds.
grey() {
  ff -f lavfi -i "color=c=gray:s=152x88:r=25,drawbox=enable='gte(t,$3)':c=white:t=fill" -t "$2" \
    -c:v ffv1 "$1"
}
grey pictures.mkv 3 9
grey flash.mkv 2 0.48

# --- picture and sound on the source's timeline ---
# A sound that starts 1 s after the picture: its burst at 1.000 s is sample 8000.
ff -i pictures.mkv -itsoffset 1 -i burst.wav -map 0:v -map 1:a -c copy late-sound.mkv
"$encode" --quiet late-sound.mkv late-sound.sorvel
"$export_" --raw-audio late-sound.u8 late-sound.sorvel
at=$(onset late-sound.u8)
if within 7996 8004 "$at"; then
  harness_ok "timeline: a sound that starts 1 s late has its burst at sample $at"
else
  harness_fail "timeline: a sound that starts 1 s late has its burst at sample '$at', want 8000 +- 4"
fi
# A sound that starts 25 s late: more pictures come before it than are held in memory (they wait
# on disk); they come back in order, each as without the sound, and the burst is in place.
grey long.mkv 30 20
ff -i long.mkv -itsoffset 25 -i burst.wav -map 0:v -map 1:a -c copy very-late-sound.mkv
"$encode" --quiet very-late-sound.mkv very-late-sound.sorvel
"$encode" --quiet long.mkv long.sorvel
"$export_" --raw-audio very-late-sound.u8 --raw-video very-late-sound.rgb very-late-sound.sorvel
"$export_" --raw-video long.rgb long.sorvel
at=$(onset very-late-sound.u8)
if within 199996 200004 "$at" && cmp -s very-late-sound.rgb long.rgb && [ "$(size long.rgb)" = $((377 * 608 * 352 * 3)) ]; then
  harness_ok "timeline: a sound 25 s late has its burst at sample $at, the 377 pictures as without it"
else
  harness_fail "timeline: a sound 25 s late: burst at sample '$at' (want 200000 +- 4), pictures $(cmp very-late-sound.rgb long.rgb 2>&1)"
fi
# A picture that starts 1 s after the sound: its flash at 0.48 s is source time 1.48 s, picture
# 18.5 (the picture of instant 18 or 19), and the burst at 0 s is sample 0.
ff -itsoffset 1 -i flash.mkv -i burst.wav -map 0:v -map 1:a -c copy late-picture.mkv
"$encode" --quiet late-picture.mkv late-picture.sorvel
"$export_" --in-sync --blend --raw-video late-picture.rgb --raw-audio late-picture.u8 \
  late-picture.sorvel
at=$(onset late-picture.u8) white=$(first_white late-picture.rgb)
if within 0 4 "$at" && within 18 19 "$white"; then
  harness_ok "timeline: a picture that starts 1 s late flashes at picture $white, the burst at sample $at"
else
  harness_fail "timeline: a picture that starts 1 s late: flash at picture '$white' (want 18 or 19), burst at sample '$at' (want 0 +- 4)"
fi

# --- the resampler: a -6 dBFS sine in a 44.1 kHz 16-bit WAV, through a folder of pictures and
# through a video, exported; its level between 0.2 and 1.8 s against the input's ---
"$demogen" --test --frames 25 demo.sorvel
"$export_" --blend --png pics demo.sorvel
# level FILE: the RMS level of 0.2 to 1.8 s of a raw 8-bit file in dB against a -6 dBFS sine.
level() {
  sox -t u8 -r 8000 -c 1 "$1" -n trim 0.2 1.6 stat 2>&1 |
    awk '/RMS     amplitude/ { v = $3; if (v < 1e-9) v = 1e-9; printf "%.1f", 20 * log(v / 0.353553) / log(10) }'
}
for hz in 4200 3400 1000 200; do
  ff -f lavfi -i "aevalsrc='0.5*sin(2*PI*$hz*t)':s=44100:d=2" -c:a pcm_s16le "sine$hz.wav"
  ff -i pictures.mkv -i "sine$hz.wav" -map 0:v -map 1:a -t 2 -c:v copy -c:a copy "sine$hz.mkv"
  for way in folder video; do
    if [ $way = folder ]; then
      "$encode" --quiet --wav "sine$hz.wav" pics "sine.sorvel"
    else
      "$encode" --quiet "sine$hz.mkv" "sine.sorvel"
    fi
    "$export_" --in-sync --raw-audio sine.u8 sine.sorvel
    db=$(level sine.u8)
    if [ "$hz" = 4200 ]; then
      want="at most -40 dB" check="$db <= -40"
    else
      want="within 1 dB" check="$db >= -1 && $db <= 1"
    fi
    if [ -n "$db" ] && awk "BEGIN { exit !($check) }"; then
      harness_ok "resampler: $hz Hz through the $way at $db dB ($want)"
    else
      harness_fail "resampler: $hz Hz through the $way at '$db' dB, want $want"
    fi
  done
done

# --- --fit: a 2:1 picture (white, red at its left and right sixteenths), shown as 2:1 by its
# pixels or by their aspect; one 6.6 % wider than 152:88, just past the 5 % that the default
# stretches; 16:9, 2.9 % wider; and one within 2 %. In the first exported picture the top
# left is black where padded, red where stretched and white where cropped; the middle left red
# unless cropped ---
# shape NAME SIZE SAR: 2 s of the picture.
shape() {
  w=${2%x*}
  e=$((w / 16))
  ff -f lavfi -i "color=c=white:s=$2:r=25,setsar=$3,drawbox=x=0:y=0:w=$e:h=ih:c=red:t=fill,drawbox=x=iw-$e:y=0:w=$e:h=ih:c=red:t=fill" \
    -t 2 -c:v ffv1 "$1.mkv"
}
shape wide 176x88 1
shape wide-pixels 88x88 2
shape past 162x88 1
shape sixteen-nine 160x90 1
shape near 150x88 1
colour() {
  set -- $1
  if [ "$1" -lt 60 ] && [ "$2" -lt 60 ] && [ "$3" -lt 60 ]; then
    echo black
  elif [ "$1" -gt 180 ] && [ "$2" -gt 180 ] && [ "$3" -gt 180 ]; then
    echo white
  elif [ "$1" -gt $(($2 + 40)) ]; then
    echo red
  else
    echo other
  fi
}
# fit NAME OPTIONS SOURCE TOP-LEFT MIDDLE-LEFT
fit() {
  "$encode" --quiet $2 "$3.mkv" fit.sorvel && "$export_" --in-sync --blend --raw-video fit.rgb fit.sorvel
  got="$(colour "$(pixel fit.rgb 0 0)") $(colour "$(pixel fit.rgb 44 0)")"
  if [ "$got" = "$4 $5" ]; then
    harness_ok "--fit: $1 ($got)"
  else
    harness_fail "--fit: $1: top left and middle left $got, want $4 $5"
  fi
}
fit "2:1 by default: padded" "" wide black red
fit "2:1 pixels of aspect 2:1 by default: padded" "" wide-pixels black red
fit "6.6 % wider by default: padded" "" past black red
fit "16:9 by default: stretched" "" sixteen-nine red red
fit "within 2 % by default: stretched" "" near red red
fit "pad" "--fit pad" wide black red
fit "crop" "--fit crop" wide white white
fit "stretch" "--fit stretch" wide red red

# --- --start and --duration, from a video and from a folder ---
# From the video with the late sound: 0.5 s in, for 1 s: 13 pictures and the two closing frames,
# the burst at 0.5 s (sample 4000).
for start in 0.5 0:00.5; do
  "$encode" --quiet --start $start --duration 1 late-sound.mkv trim.sorvel
  "$export_" --raw-audio trim.u8 trim.sorvel
  at=$(onset trim.u8)
  if [ "$(size trim.sorvel)" = $((15 * 5658)) ] && within 3996 4004 "$at"; then
    harness_ok "--start $start --duration 1: 15 frames, the burst at sample $at"
  else
    harness_fail "--start $start --duration 1: $(($(size trim.sorvel) / 5658)) frames (want 15), burst at '$at' (want 4000 +- 4)"
  fi
done
# From the folder of 25 pictures: 0.4 s in is picture 5; 0.8 s are 10 pictures, with the sound of
# the same instants.
"$export_" --blend --raw-video demo.rgb --raw-audio demo.u8 demo.sorvel
"$export_" --blend --wav demo.wav demo.sorvel
"$encode" --quiet --wav demo.wav --start 0.4 --duration 0.8 pics trim.sorvel
"$export_" --in-sync --blend --raw-video trim.rgb --raw-audio trim.u8 trim.sorvel
tail -c +$((5 * picture + 1)) demo.rgb | head -c $((10 * picture)) >want.rgb
tail -c +$((5 * 640 + 1)) demo.u8 | head -c 6400 >want.u8
if [ "$(size trim.sorvel)" = $((12 * 5658)) ] && cmp -s trim.rgb want.rgb && cmp -s trim.u8 want.u8; then
  harness_ok "--start 0.4 --duration 0.8 on a folder: pictures 5 to 14 with their sound"
else
  harness_fail "--start 0.4 --duration 0.8 on a folder: not pictures 5 to 14 with their sound"
fi

# --- standard input: the same stream as from the file, through a pipe and from a file ---
cat late-sound.mkv | "$encode" --quiet - piped.sorvel
"$encode" --quiet - redirected.sorvel <late-sound.mkv
if cmp -s piped.sorvel late-sound.sorvel && cmp -s redirected.sorvel late-sound.sorvel; then
  harness_ok "standard input: piped and redirected, as from the file"
else
  harness_fail "standard input: the stream differs from the file's"
fi

# --- --audio-track: track 0 silent, track 1 the burst ---
ff -f lavfi -i anullsrc=r=44100:cl=mono -t 3 -c:a pcm_s16le silent.wav
ff -i pictures.mkv -i silent.wav -i burst.wav -map 0:v -map 1:a -map 2:a -c copy tracks.mkv
for track in 0 1; do
  "$encode" --quiet --audio-track $track tracks.mkv track.sorvel
  "$export_" --raw-audio track.u8 track.sorvel
  eval "peak$track=\$(peak track.u8)"
done
"$encode" --quiet tracks.mkv track.sorvel && "$export_" --raw-audio track.u8 track.sorvel
if [ "$peak0" = 0 ] && [ "$peak1" -ge 95 ] && [ "$(peak track.u8)" = 0 ]; then
  harness_ok "--audio-track: 0 (the default) is silent, 1 has the burst (peak $peak1)"
else
  harness_fail "--audio-track: peaks $peak0 and $peak1, default $(peak track.u8); want 0, about 100, 0"
fi

# --- --gain and --normalize: the burst (+-100, a little more after the filters) ---
base=$(peak late-sound.u8)
# gain OPTIONS PEAK: the exported peak PEAK +- 1, from the file and from a pipe.
gain() {
  "$encode" --quiet $1 late-sound.mkv gain.sorvel && "$export_" --raw-audio gain.u8 gain.sorvel
  got=$(peak gain.u8)
  cat late-sound.mkv | "$encode" --quiet $1 - gain-piped.sorvel
  if within $(($2 - 1)) $(($2 + 1)) "$got" && cmp -s gain.sorvel gain-piped.sorvel; then
    harness_ok "$1: peak $got of $base, the same from standard input"
  else
    harness_fail "$1: peak '$got' of $base, want $2 +- 1 (and the same from standard input)"
  fi
}
gained() { awk "BEGIN { printf \"%d\", $base * 10 ^ ($1 / 20) + 0.5 }"; }
gain "--gain -6" "$(gained -6)"
gain "--gain 1.5" "$(gained 1.5)"
gain "--normalize" 127
gain "--normalize --gain -6" 64
"$encode" --gain 6 late-sound.mkv loud.sorvel 2>loud.err
if grep -q "samples clipped" loud.err; then
  harness_ok "--gain 6: says that samples were clipped"
else
  harness_fail "--gain 6: $(cat loud.err)"
fi

# --- --version: the version CMake holds; --help and -h: the usage on standard output, ending
# with the manual page's name; after -- a name ---
for program in encode export_ demogen thumbnail; do
  eval "p=\$$program"
  name=$(basename "$p")
  if [ "$("$p" --version)" = "$name ${SORVEL_VERSION:-?}" ]; then
    harness_ok "$name --version"
  else
    harness_fail "$name --version says '$("$p" --version)', want '$name ${SORVEL_VERSION:-?}'"
  fi
  "$p" --help >help.txt 2>help.err
  status=$?
  if [ "$status" = 0 ] && head -1 help.txt | grep -q "^usage: $name " && [ ! -s help.err ]; then
    harness_ok "$name --help"
  else
    harness_fail "$name --help: status $status, $(head -1 help.txt), stderr: $(cat help.err)"
  fi
  if [ "$(tail -1 help.txt)" = "The manual page: $name(1)" ] && "$p" -h | cmp -s - help.txt; then
    harness_ok "$name -h as --help, ending with its manual page"
  else
    harness_fail "$name -h or --help: ends '$(tail -1 help.txt)'"
  fi
  # As a name: an input that is not there, or for sorvel-demogen the output file.
  "$p" -- --help >dash.txt 2>&1
  if ! grep -q "^usage:" dash.txt && { [ "$name" != sorvel-demogen ] || [ -f ./--help ]; }; then
    harness_ok "$name -- --help: a name"
  else
    harness_fail "$name -- --help: $(head -2 dash.txt)"
  fi
  rm -f ./--help
done

# --- a manual page for every program, each one's SEE ALSO naming all the others ---
man=$(cd "$(dirname "$0")/../../man" && pwd)
pages="sorvel-player sorvel-encode sorvel-export sorvel-thumbnail sorvel-demogen"
for page in $pages; do
  missing=""
  for other in $pages; do
    [ "$other" = "$page" ] && continue
    sed -n '/^# SEE ALSO/,$p' "$man/$page.1.scd" 2>/dev/null | grep -qF "*$other*(1)" ||
      missing="$missing $other"
  done
  if [ -f "$man/$page.1.scd" ] && [ -z "$missing" ]; then
    harness_ok "$page(1): SEE ALSO names every other page"
  else
    harness_fail "$page(1): missing, or its SEE ALSO lacks$missing"
  fi
done

# --- bad values: a message that names the option, status 2, no stream ---
# refused MESSAGE ARGUMENTS...: sorvel-encode, or the program in $program.
program=$encode
refused() {
  want=$1
  shift
  rm -f out.sorvel
  "$program" "$@" >/dev/null 2>err.txt
  status=$?
  # The problem in one line, then where the full usage is.
  name=$(basename "$program")
  pointer="$name: the full usage: $name --help, and the manual page $name(1)"
  if [ "$status" = 2 ] && head -1 err.txt | grep -qF -- "$want" && [ "$(wc -l <err.txt)" = 2 ] &&
    [ "$(tail -1 err.txt)" = "$pointer" ] && [ ! -e out.sorvel ]; then
    harness_ok "refused: $(basename "$program") $*"
  else
    harness_fail "refused: $(basename "$program") $*: status $status, stderr: $(cat err.txt)"
  fi
}
refused "--fit square: say pad, crop or stretch" --fit square late-sound.mkv out.sorvel
refused "--fit goes with a video" --fit pad pics out.sorvel
refused "--start -1: give seconds" --start -1 late-sound.mkv out.sorvel
refused "--start 1:75: give seconds" --start 1:75 late-sound.mkv out.sorvel
refused "--start 1e3: give seconds" --start 1e3 late-sound.mkv out.sorvel
refused "--duration 0: give more than 0 seconds" --duration 0 late-sound.mkv out.sorvel
refused "--duration abc: give seconds" --duration abc late-sound.mkv out.sorvel
refused "--duration 1e-9: give seconds" --duration 1e-9 late-sound.mkv out.sorvel
refused "--audio-track -1: give a track number" --audio-track -1 late-sound.mkv out.sorvel
refused "--audio-track one: give a track number" --audio-track one late-sound.mkv out.sorvel
refused "--audio-track 2: tracks.mkv has 2 sound tracks (0 to 1)" --audio-track 2 tracks.mkv out.sorvel
refused "--audio-track 0: pictures.mkv has no sound track" --audio-track 0 pictures.mkv out.sorvel
refused "--audio-track goes with a video" --audio-track 0 pics out.sorvel
refused "--gain loud: give decibels from -60 to 60" --gain loud late-sound.mkv out.sorvel
refused "--gain 100: give decibels from -60 to 60" --gain 100 late-sound.mkv out.sorvel
refused "--gain needs a value" late-sound.mkv out.sorvel --gain
program=$demogen
refused "sorvel-demogen: --frames x: give a whole number of frames from 1" --frames x out.sorvel
refused "sorvel-demogen: --frames -3: give a whole number of frames from 1" --frames -3 out.sorvel
refused "sorvel-demogen: --frames 0: give a whole number of frames from 1" --frames 0 out.sorvel
refused "sorvel-demogen: --frames 1.5: give a whole number of frames from 1" --frames 1.5 out.sorvel
refused "sorvel-demogen: --frames needs a value" out.sorvel --frames
refused "sorvel-demogen: unknown option --bogus" --bogus out.sorvel
refused "sorvel-demogen: the output is missing" --test
refused "sorvel-demogen: -: the stream is written to a file; give its name" -
refused "sorvel-demogen: out2.sorvel: one name too many" out.sorvel out2.sorvel
program=$encode
refused "sorvel-encode: the output is missing (after the input, late-sound.mkv)" late-sound.mkv
refused "sorvel-encode: unknown option --bogus" --bogus late-sound.mkv out.sorvel
refused "sorvel-encode: --fit square: say pad, crop or stretch" --fit=square late-sound.mkv out.sorvel
refused "sorvel-encode: --quiet takes no value" --quiet=yes late-sound.mkv out.sorvel
refused "sorvel-encode: --start 30: pictures.mkv is 3.00 s long" --start 30 pictures.mkv out.sorvel
refused "sorvel-encode: --start 5: pics is 2.00 s long (25 pictures)" --start 5 pics out.sorvel
program=$export_
refused "sorvel-export: out.mp4: one name too many (sorvel-export reads one STREAM; for an MP4 see EXAMPLES in sorvel-export(1))" \
  demo.sorvel out.mp4
refused "sorvel-export: out.wav: one name too many (sorvel-export reads one STREAM)" --wav o.wav demo.sorvel out.wav
refused "sorvel-export: the stream is missing" --wav o.wav
refused "sorvel-export: nothing to write: give --png, --wav, --raw-video or --raw-audio" demo.sorvel
# An MP4 named as an output is written as asked, with a note that points at the recipe.
"$export_" --raw-video v.mp4 demo.sorvel 2>mp4.err
if [ $? = 0 ] && grep -qF "sorvel-export: note: --raw-video v.mp4 is written as raw rgb24 frames, not as an MP4; for an MP4 see EXAMPLES in sorvel-export(1)" mp4.err; then
  harness_ok "export: --raw-video v.mp4 with a note"
else
  harness_fail "export: --raw-video v.mp4: $(cat mp4.err)"
fi
program=$thumbnail
refused "sorvel-thumbnail: the output is missing (after the stream, demo.sorvel)" demo.sorvel
program=$encode
# --opt=value is --opt value.
"$encode" --quiet --fit=stretch --start=1 late-sound.mkv eq.sorvel
"$encode" --quiet --fit stretch --start 1 late-sound.mkv spaced.sorvel
if cmp -s eq.sorvel spaced.sorvel; then
  harness_ok "--fit=stretch --start=1 as --fit stretch --start 1"
else
  harness_fail "--fit=stretch --start=1 differs from --fit stretch --start 1"
fi
# A stream without sound is made, with a note that says so.
for c in "pictures.mkv|pictures.mkv has no sound track: the stream is silent" \
  "pics|no --wav FILE with the pictures: the stream is silent"; do
  input=${c%%|*} want=${c#*|}
  "$encode" "$input" silent.sorvel 2>silent.err
  status=$?
  if [ "$status" = 0 ] && grep -qF "sorvel-encode: note: $want" silent.err; then
    harness_ok "silent: $input says so"
  else
    harness_fail "silent: $input: status $status, $(cat silent.err)"
  fi
done
if command -v script >/dev/null; then
  script -qec "'$encode' - out.sorvel; echo status \$?" /dev/null >tty.txt 2>&1
  if grep -q "standard input is a terminal, not a video" tty.txt && grep -q "status 2" tty.txt; then
    harness_ok "refused: standard input on a terminal"
  else
    harness_fail "refused: standard input on a terminal: $(cat tty.txt)"
  fi
fi

harness_finish
