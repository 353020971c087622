# The desktops of today for the end-to-end tests and measuring scripts, sourced after harness.sh
# (POSIX sh): a headless sway with XWayland as an unprivileged user, and PipeWire with WirePlumber
# and its PulseAudio server. Each stack runs in a process group of its own, ended with SIGKILL on
# exit (harness_desktop_stop, added to $harness_on_exit by the first stack started: set your own
# $harness_on_exit before that).
#   harness_sway LOG [CONFIG_LINE...]  sway (headless backend, pixman renderer, no input devices)
#                                 with an output HEADLESS-1 of 1280 x 800 unless a line says
#                                 otherwise, as uid 65534 when we are root (else as ourselves),
#                                 with its own 0700 runtime folder; $pub is a folder that user
#                                 owns and everyone reads (copy the player and its files there);
#                                 exports SWAYSOCK, WAYLAND_DISPLAY and DISPLAY (its XWayland);
#                                 log appended to LOG; 1 when it does not answer within 30 s
#   harness_as_user COMMAND...    runs COMMAND as that user, HOME=$pub, XDG_RUNTIME_DIR sway's
#   harness_user_spawn COMMAND... the same in the background; its pid in $harness_spawned
#   harness_sway_view PID         the sway tree's node of the window of process PID (JSON), or
#                                 nothing; fails when there is none
#   harness_sway_view_is PID JQ   the window's node makes the jq expression true
#   harness_pipewire RATE LOG     harness_home, then PipeWire, WirePlumber and pipewire-pulse (once
#                                 PipeWire's socket is there) on a session bus of their own, the graph at RATE Hz (allowed rates
#                                 RATE only); default sink "sorvel", a null sink at 8000 Hz,
#                                 unsigned 8-bit, mono, made through pactl; exports PULSE_SERVER;
#                                 log appended to LOG; 1 when the sink is not there within 30 s
#   harness_sound LOG             the sound server that $SORVEL_SOUND names: "pulseaudio" (the
#                                 default: harness_pulse) or "pipewire RATE" (harness_pipewire);
#                                 sets $sound_driver, SDL's driver for it, and $sound_pid, the
#                                 server process to stop or kill (PipeWire's daemon itself)
# The stacks' process groups are in $harness_desktop_groups.

harness_desktop_groups=""

harness_desktop_stop() {
  for harness_g in $harness_desktop_groups; do
    # The leader too, should it not have made its group yet.
    kill -KILL "-$harness_g" "$harness_g" 2>/dev/null
  done
  harness_desktop_groups=""
}

# Runs COMMAND in a new process group (setsid does not fork: a script's background job is no group
# leader) and records the group.
harness_desktop_group() {
  case " ${harness_on_exit:-} " in
    *" harness_desktop_stop "*) ;;
    *) harness_on_exit="${harness_on_exit:+$harness_on_exit; }harness_desktop_stop " ;;
  esac
  setsid "$@" &
  harness_desktop_groups="$harness_desktop_groups $!"
}

# The command that runs what follows it as the unprivileged user, in that user's environment.
harness_user_command() {
  if [ "$(id -u)" -eq 0 ]; then printf '%s ' setpriv --reuid 65534 --regid 65534 --clear-groups; fi
  printf '%s ' env HOME="$pub" XDG_RUNTIME_DIR="$harness_sway_run"
}

harness_as_user() {
  # shellcheck disable=SC2046
  $(harness_user_command) "$@"
}

harness_user_spawn() {
  harness_user_words=$(harness_user_command)
  # shellcheck disable=SC2086
  (exec $harness_user_words "$@") &
  harness_spawned=$!
}

harness_sway() {
  harness_sway_log=$1
  shift
  # The user reaches $pub through $work, reading nothing else there.
  chmod 711 "$work"
  pub="$work/pub" harness_sway_run="$work/sway-run"
  mkdir -p "$pub" "$harness_sway_run" && chmod 755 "$pub" && chmod 700 "$harness_sway_run"
  if [ "$(id -u)" -eq 0 ]; then chown 65534:65534 "$pub" "$harness_sway_run" || return 1; fi
  {
    echo "output HEADLESS-1 resolution 1280x800"
    echo "xwayland enable"
    for harness_line in "$@"; do echo "$harness_line"; done
  } >"$pub/sway.config"
  # shellcheck disable=SC2046
  harness_desktop_group $(harness_user_command) WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_RENDERER=pixman sway -c "$pub/sway.config" >>"$harness_sway_log" 2>&1
  wait_for 30 sh -c 'ls "$1"/sway-ipc.*.sock' sh "$harness_sway_run" || return 1
  SWAYSOCK=$(ls "$harness_sway_run"/sway-ipc.*.sock | head -n 1)
  export SWAYSOCK
  # The Wayland socket and XWayland's display as sway gives them to its clients.
  # shellcheck disable=SC2016
  swaymsg exec 'printf "%s %s\n" "$WAYLAND_DISPLAY" "$DISPLAY" >"$HOME/env.tmp" && mv "$HOME/env.tmp" "$HOME/env"' \
    >/dev/null || return 1
  wait_for 30 test -s "$pub/env" || return 1
  read -r WAYLAND_DISPLAY DISPLAY <"$pub/env"
  WAYLAND_DISPLAY="$harness_sway_run/$WAYLAND_DISPLAY"
  export WAYLAND_DISPLAY DISPLAY
}

harness_sway_view() {
  swaymsg -t get_tree | jq -e --argjson pid "$1" \
    'first(.. | objects | select(.pid? == $pid and .type? != "workspace"))'
}

harness_sway_view_is() {
  # jq -e succeeds on empty input: the window must be there first.
  harness_sway_v=$(harness_sway_view "$1") && printf '%s\n' "$harness_sway_v" | jq -e "$2" >/dev/null
}

harness_pipewire() {
  harness_home
  export XDG_CONFIG_HOME="$work/config"
  mkdir -p "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d"
  cat >"$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/rate.conf" <<EOF
context.properties = {
    default.clock.rate = $1
    default.clock.allowed-rates = [ $1 ]
}
EOF
  # WirePlumber and pipewire-pulse give up at once when PipeWire's socket is not there yet.
  harness_desktop_group dbus-run-session -- sh -c 'pipewire & i=0
    until [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] || [ $i -ge 300 ]; do sleep 0.1; i=$((i + 1)); done
    wireplumber & pipewire-pulse & wait' >>"$2" 2>&1
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
  wait_for 30 pactl info || { echo "pipewire-pulse does not answer" >>"$2"; return 1; }
  pactl load-module module-null-sink sink_name=sorvel rate=8000 format=u8 channels=1 \
    >>"$2" 2>&1 || { echo "no null sink" >>"$2"; return 1; }
  wait_for 30 sh -c 'pactl list short sinks | grep -q "^[0-9]*[[:space:]]sorvel[[:space:]]"' ||
    { echo "the null sink is not listed" >>"$2"; return 1; }
  pactl set-default-sink sorvel
  wait_for 30 sh -c 'pactl get-default-sink | grep -qx sorvel' ||
    { echo "the null sink is not the default: $(pactl get-default-sink 2>&1)" >>"$2"; return 1; }
}

harness_sound() {
  set -- "$1" ${SORVEL_SOUND:-pulseaudio}
  case $2 in
    pulseaudio)
      sound_driver=pulseaudio
      harness_pulse "$1" || return 1
      sound_pid=$harness_pulse_pid
      ;;
    pipewire)
      sound_driver=pipewire
      harness_pipewire "${3:?the graph rate}" "$1" || return 1
      # The daemon of the group just started (pipewire-pulse has a name of its own).
      for harness_g in $harness_desktop_groups; do sound_pid=$harness_g; done
      sound_pid=$(pgrep -g "$sound_pid" -x pipewire) || return 1
      ;;
    *)
      echo "SORVEL_SOUND: pulseaudio or pipewire RATE, not $2" >&2
      return 1
      ;;
  esac
}
