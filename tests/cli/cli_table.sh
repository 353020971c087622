#!/bin/sh
# Command-line table on the real player: each case is an argument list against the exact bytes
# on standard output and the exit status. None of them gets as far as opening a window, but the
# last: a stream that plays is known by "Display open error!" (there is no display), and without
# a RUNNER, input that comes through a pipe or a FIFO opens a window on SDL's dummy drivers
# before its first bytes show what it is.
# Usage: DEMOGEN=SORVEL_DEMOGEN cli_table.sh PLAYER [RUNNER...]   (RUNNER, e.g. wine, goes before
# PLAYER; DEMOGEN runs on the host)
# Set STRIP_CR=1 to compare output with carriage returns removed.
# Standard output goes to a file, so the player would also show its lines in a message box and
# wait for it: without a display it has nowhere to show one. (Under Wine the display is the
# wineserver's: start that without one.)
set -u
unset DISPLAY WAYLAND_DISPLAY
# Not a display of another kind that SDL might find (a console's): no display at all.
export SDL_VIDEODRIVER=x11
player=$1
shift
. "$(dirname "$0")/../../support/harness.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir a-directory
long=$(printf 'n%.0s' $(seq 1 300))

# check NAME EXPECTED_OUTPUT EXPECTED_STATUS ARG...
check() {
  name=$1 want=$2 want_status=$3
  shift 3
  "$@" >out.bin 2>err.txt </dev/null
  status=$?
  if [ "${STRIP_CR:-0}" = 1 ]; then tr -d '\r' <out.bin >out2.bin && mv out2.bin out.bin; fi
  printf '%s' "$want" >want.bin
  if ! cmp -s out.bin want.bin || [ "$status" != "$want_status" ]; then
    harness_fail "$name: status $status (want $want_status), output:"
    od -c out.bin | head -5
    echo "want:"
    od -c want.bin | head -5
  else
    harness_ok "$name"
  fi
}

nl='
'
check "no arguments" "Filename requied!$nl" 1 "$@" "$player"
check "options only" "Filename requied!$nl" 1 "$@" "$player" -a --fullscreen -
check "missing file" "File open error: missing.sorvel$nl" 1 "$@" "$player" missing.sorvel
check "two names: the first is taken" "File open error: first.sorvel$nl" 1 \
  "$@" "$player" first.sorvel second.sorvel
check "options before and after the name" "File open error: missing.sorvel$nl" 1 \
  "$@" "$player" -x missing.sorvel -y
check "empty name" "File open error: $nl" 1 "$@" "$player" ""
check "a directory" "File open error: a-directory$nl" 1 "$@" "$player" a-directory
check "300-character name, printed whole" "File open error: $long$nl" 1 "$@" "$player" "$long"

# Files that are plainly not streams: the signature of a well-known format, then bytes enough for
# a frame. A near miss plays (and meets the missing display).
# file NAME BYTES: writes NAME, BYTES (printf's escapes) followed by a frame of filler
file() {
  { printf "$2"; head -c 5658 /dev/zero | tr '\0' 'x'; } >"$1"
}
not_a_stream=", not a stream; sorvel-encode makes streams from pictures and videos$nl"
file holiday.png '\211PNG\r\n\032\n\0\0\0\rIHDR'
file clip.mp4 '\0\0\0\040ftypisom\0\0\2\0'
file photo.jpg '\377\330\377\341\0\030Exif'
file near.png '\211PNG\r\n\032\r'
file near.mp4 '\0\0\0\006ftypisom'
check "a PNG picture" "holiday.png: this looks like a PNG picture$not_a_stream" 1 \
  "$@" "$player" holiday.png
check "an MP4 video, options around it" "clip.mp4: this looks like an MP4 or MOV video$not_a_stream" \
  1 "$@" "$player" -x clip.mp4 -y
check "a JPEG picture" "photo.jpg: this looks like a JPEG picture$not_a_stream" 1 \
  "$@" "$player" photo.jpg
check "a PNG signature one byte off: plays" "Display open error!$nl" 1 "$@" "$player" near.png
check "ftyp with an implausible box size: plays" "Display open error!$nl" 1 "$@" "$player" near.mp4
# The demo and the test stream are never taken for anything else.
"$DEMOGEN" demo.sorvel && "$DEMOGEN" --test test.sorvel || harness_fail "demogen"
check "the demo stream: plays" "Display open error!$nl" 1 "$@" "$player" demo.sorvel
check "the test stream: plays" "Display open error!$nl" 1 "$@" "$player" test.sorvel

# Input that cannot seek is looked at when its first bytes come, the window already open: the same
# line. Not under a RUNNER: the dummy drivers are SDL's. A player that plays on instead is ended
# after 30 s (status 124).
if [ $# -eq 0 ]; then
  export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
  check "a PNG through a pipe, in two parts" "/dev/stdin: this looks like a PNG picture$not_a_stream" \
    1 sh -c '{ head -c 6 holiday.png; sleep 0.5; tail -c +7 holiday.png; } |
      timeout 30 "$0" /dev/stdin' "$player"
  mkfifo in.fifo
  cat clip.mp4 >in.fifo &
  check "an MP4 video through a FIFO" "in.fifo: this looks like an MP4 or MOV video$not_a_stream" 1 \
    timeout 30 "$player" in.fifo
  wait
fi

harness_finish
