# Firefox's sound start on each sound server of a desktop: bench/web_firefox_starts.js under an
# Xvfb of its own, with Firefox's own PulseAudio (pulseaudio) or a PipeWire of its own with
# WirePlumber and pipewire-pulse (pipewire; the graph at 48000 Hz, a null sink of the graph's
# format the default). A benchmark: it prints, and fails only when it cannot set up.
#   sh bench/web_firefox_starts.sh BUILD_WEB pulseaudio|pipewire [RUNS [SPIN]]
# Under load on two processors, say:
#   taskset -c 0,1 sh bench/web_firefox_starts.sh build-web pipewire 60 3
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/harness.sh"
. "$here/../support/harness_desktop.sh"
[ $# -ge 2 ] || { echo "usage: $0 BUILD_WEB pulseaudio|pipewire [RUNS [SPIN]]" >&2; exit 2; }
site=$(cd "$1" && pwd) || exit 1
sound=$2
shift 2
harness_start
harness_xvfb 1280x800x24 "$work/xvfb.log" || { echo "no Xvfb"; exit 1; }
case $sound in
  pulseaudio) ;;
  pipewire)
    harness_pipewire 48000 "$work/pipewire.log" || { cat "$work/pipewire.log"; exit 1; }
    pactl load-module module-null-sink sink_name=desktop >>"$work/pipewire.log" 2>&1 &&
      wait_for 30 sh -c 'pactl list short sinks | grep -q "^[0-9]*[[:space:]]desktop[[:space:]]"' &&
      pactl set-default-sink desktop &&
      wait_for 30 sh -c 'pactl get-default-sink | grep -qx desktop' ||
      { echo "no default sink"; cat "$work/pipewire.log"; exit 1; }
    export SORVEL_PULSE_SERVER="$PULSE_SERVER"
    ;;
  *) echo "pulseaudio or pipewire, not $sound" >&2; exit 2 ;;
esac
node "$here/web_firefox_starts.js" "$site" "$@"
