# Shared plumbing of the end-to-end tests and the measuring scripts, sourced by them (POSIX sh).
# The files made here go to $work, the caller's temp dir (harness_start makes one).
#   harness_ok WHAT               a case passed: prints "ok: WHAT"
#   harness_fail WHAT             a case failed: prints "FAIL: WHAT" and counts it
#   harness_finish                prints "P passed, F failed" and exits, with status 1 when a case
#                                 failed, else 0
#   harness_start [VAR...]        $work, a new temp dir; on exit (INT and TERM exit with status
#                                 1): the command in $harness_on_exit if the caller set one, then
#                                 harness_cleanup with the pids that the variables named here hold
#                                 at that moment; the script's exit status is kept
#   harness_title_regex           the player's window title ($SORVEL_TITLE, which CMake gives the
#                                 tests) as an anchored regular expression, for xdotool --name;
#                                 fails when the title is not given
#   wait_for SECONDS COMMAND...   runs COMMAND, output dropped, every 0.1 s until it succeeds;
#                                 1 when SECONDS * 10 tries have failed
#   harness_xvfb SIZE LOG [ARG...]  an Xvfb (-noreset) with screen 0 of SIZE (WxHxDEPTH) on a free
#                                 display (from -displayfd), output appended to LOG; exports DISPLAY;
#                                 1 when it has no display within 30 s
#   harness_home                  HOME and XDG_RUNTIME_DIR (private) in $work, exported
#   harness_pulse LOG             harness_home, then a PulseAudio reached only through its own
#                                 socket, default sink "sorvel": a null sink at 8000 Hz, unsigned
#                                 8-bit, mono; log appended to LOG; exports PULSE_SERVER; 1 when
#                                 it does not answer within 30 s
#   harness_cleanup [PID...]      ends the PIDs, the sound server and the X servers with SIGKILL
#                                 (a stopped server takes nothing else), waits, removes $work
# Every X server started is in $harness_xvfb_pids (newest last), the sound server in
# $harness_pulse_pid; both are set before the wait, so a cleanup after a time-out finds them.

harness_xvfb_pids=""
harness_pulse_pid=""
harness_passed=0
harness_failed=0

harness_ok() {
  harness_passed=$((harness_passed + 1))
  echo "ok: $*"
}

harness_fail() {
  harness_failed=$((harness_failed + 1))
  echo "FAIL: $*"
}

harness_finish() {
  echo "$harness_passed passed, $harness_failed failed"
  [ "$harness_failed" -eq 0 ] || exit 1
  exit 0
}

harness_start() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/sorvel.XXXXXX") || exit 1
  harness_pid_vars="$*"
  trap harness_exit EXIT
  trap 'exit 1' INT TERM
}

harness_exit() {
  harness_rc=$?
  set +e
  [ -n "${harness_on_exit:-}" ] && eval "$harness_on_exit"
  harness_pids=""
  for harness_v in $harness_pid_vars; do
    eval "harness_pids=\"\$harness_pids \${$harness_v:-}\""
  done
  # shellcheck disable=SC2086
  harness_cleanup $harness_pids
  exit "$harness_rc"
}

harness_title_regex() {
  : "${SORVEL_TITLE:?the window title, given to the tests by CMake}"
  printf '%s\n' "$SORVEL_TITLE" | sed 's/[][\\.*^$+?(){}|]/\\&/g; s/^/^/; s/$/$/'
}

# wait_for SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds, at most SECONDS * 10
# times. The tries left ride in the positional parameters, which are each call's own, so a
# COMMAND that waits itself (a function calling wait_for) does not cut the outer wait short.
wait_for() {
  harness_tries=$(($1 * 10))
  shift
  set -- "$harness_tries" "$@"
  until harness_without_first "$@" >/dev/null 2>&1; do
    [ "$1" -le 1 ] && return 1
    harness_tries=$(($1 - 1))
    shift
    set -- "$harness_tries" "$@"
    sleep 0.1
  done
}
harness_without_first() {
  shift
  "$@"
}

harness_xvfb() {
  harness_size=$1 harness_log=$2
  shift 2
  rm -f "$work/xvfb.display"
  # -noreset: without it the server resets whenever its last client leaves, and a client that
  # connects meanwhile (the player, after pactl or parec, which read X properties) is refused.
  Xvfb -displayfd 3 -screen 0 "$harness_size" -nolisten tcp -noreset "$@" 3>"$work/xvfb.display" \
    >>"$harness_log" 2>&1 &
  harness_xvfb_pids="$harness_xvfb_pids $!"
  wait_for 30 test -s "$work/xvfb.display" || return 1
  DISPLAY=":$(cat "$work/xvfb.display")"
  export DISPLAY
}

harness_home() {
  export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}

harness_pulse() {
  harness_home
  cat >"$work/pulse.pa" <<EOF
load-module module-null-sink sink_name=sorvel rate=8000 format=u8 channels=1 norewinds=1
load-module module-native-protocol-unix socket=$work/pulse.sock auth-anonymous=1
set-default-sink sorvel
EOF
  XDG_CONFIG_HOME=$HOME pulseaudio -n -F "$work/pulse.pa" --daemonize=no --exit-idle-time=-1 \
    --disallow-exit --system=false --use-pid-file=no --log-target=stderr >>"$1" 2>&1 &
  harness_pulse_pid=$!
  export PULSE_SERVER="unix:$work/pulse.sock"
  wait_for 30 pactl info
}

harness_cleanup() {
  for harness_p in "$@" $harness_pulse_pid $harness_xvfb_pids; do
    kill -KILL "$harness_p" 2>/dev/null
  done
  wait 2>/dev/null
  rm -rf "$work"
}
