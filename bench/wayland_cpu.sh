#!/bin/sh
# The player's CPU on a Wayland desktop, natively and through XWayland in the same sway session:
# a private headless sway (support/harness_desktop.sh, pixman renderer, no borders) plays the
# demo with sound on SDL's dummy driver, the window floating at 608 x 352 and tiled over the
# whole 1280 x 800 output. The player's user and system time (/proc/PID/stat) is read over
# SECONDS after a second of playing, RUNS times per case in turn; each case prints its runs and
# min / median / max, with the compositor's share (sway, and XWayland's server) beside it.
# Usage: bench/wayland_cpu.sh [--runs N] [--seconds S] PLAYER [VAR=VALUE...]
#   The VAR=VALUE settings go to every run of the player (SDL_FRAMEBUFFER_ACCELERATION=1, say).
#   The demo is made with the sorvel-demogen beside PLAYER.
set -u
runs=3 seconds=10
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { sed -n '/^# Usage/,/^#   The demo/p' "$0"; exit 2; }
player=$(realpath "$1")
shift
. "$(dirname "$0")/../support/harness.sh"
. "$(dirname "$0")/../support/harness_desktop.sh"
pid=""
harness_start pid
harness_sway "$work/sway.log" "default_border none" "default_floating_border none" ||
  { echo "sway did not start"; cat "$work/sway.log"; exit 1; }
cp "$player" "$pub/sorvel-player" &&
  "$(dirname "$player")/sorvel-demogen" "$pub/demo.sorvel" >/dev/null && chmod a+r "$pub"/* ||
  exit 1
hz=$(getconf CLK_TCK)

ticks() { # ticks PID: user + system clock ticks so far
  awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0
}
xwayland_pid() { pgrep -g "$(echo $harness_desktop_groups | cut -d' ' -f1)" -x Xwayland; }

# one DRIVER LAYOUT [VAR=VALUE...]: one run; appends "player% compositor% load" to runs.txt.
one() {
  driver=$1 layout=$2
  shift 2
  load=$(cut -d' ' -f1 /proc/loadavg)
  # shellcheck disable=SC2046
  (exec $(harness_user_command) env "$@" SDL_VIDEODRIVER="$driver" SDL_AUDIODRIVER=dummy \
    "$pub/sorvel-player" "$pub/demo.sorvel" >"$work/player.out" 2>&1) &
  pid=$!
  wait_for 30 harness_sway_view "$pid" || { echo "no window"; return 1; }
  if [ "$layout" = floating ]; then
    swaymsg "[pid=$pid] floating enable, resize set width 608 px height 352 px" >/dev/null
    want=".window_rect.width == 608 and .window_rect.height == 352"
  else
    want=".window_rect.width == 1280 and .window_rect.height == 800"
  fi
  wait_for 30 harness_sway_view_is "$pid" "$want" || { echo "not at the size asked for"; return 1; }
  sleep 1
  sway=$(pgrep -g "$(echo $harness_desktop_groups | cut -d' ' -f1)" -x sway)
  xw=$(xwayland_pid)
  p0=$(ticks "$pid") s0=$(ticks "$sway") x0=$(ticks "${xw:-0}") t0=$(date +%s%N)
  sleep "$seconds"
  p1=$(ticks "$pid") s1=$(ticks "$sway") x1=$(ticks "${xw:-0}") t1=$(date +%s%N)
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=""
  echo "$p0 $p1 $s0 $s1 $x0 $x1 $t0 $t1 $load" | awk -v hz="$hz" '{
    s = ($8 - $7) / 1e9
    printf "%.2f %.2f %s\n", 100 * ($2 - $1) / hz / s, 100 * ($4 - $3 + $6 - $5) / hz / s, $9 }' \
    >>"$work/runs.txt"
}

stats() { # min / median / max of the first column of stdin
  sort -n | awk '{ v[NR] = $1 } END { printf "min %.2f, median %.2f, max %.2f", v[1], v[int((NR + 1) / 2)], v[NR] }'
}

echo "player $player ${*:-}; $runs runs of $seconds s; $(nproc) cores"
for layout in floating tiled; do
  for driver in wayland x11; do
    : >"$work/runs.txt"
    r=1
    while [ "$r" -le "$runs" ]; do
      one "$driver" "$layout" "$@" || { echo "$driver, $layout"; cat "$work/player.out"; exit 1; }
      r=$((r + 1))
    done
    case $layout in floating) size="608 x 352 floating" ;; *) size="1280 x 800 tiled" ;; esac
    case $driver in wayland) how="native Wayland" ;; *) how="XWayland" ;; esac
    echo "$how, $size: player CPU % $(stats <"$work/runs.txt"); compositor % $(cut -d' ' -f2 \
      "$work/runs.txt" | stats); runs (player compositor load): $(tr '\n' ';' <"$work/runs.txt")"
  done
done
