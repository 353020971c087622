#!/bin/sh
# Command-line table on the real player: each case is an argument list against the exact bytes
# on standard output and the exit status. None of them gets as far as opening a window.
# Usage: cli_table.sh PLAYER [RUNNER...]   (RUNNER, e.g. wine, goes before PLAYER)
# Set STRIP_CR=1 to compare output with carriage returns removed.
# Standard output goes to a file, so the player would also show its lines in a message box and
# wait for it: without a display it has nowhere to show one. (Under Wine the display is the
# wineserver's: start that without one.)
set -u
unset DISPLAY WAYLAND_DISPLAY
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

harness_finish
