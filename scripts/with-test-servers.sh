#!/usr/bin/env bash
# Runs a command with the servers the integration tests talk to, all private to this run:
# an X server (Xvfb), a D-Bus session bus, and a PulseAudio server whose null sink's monitor is
# remapped as a virtual microphone ("quonvera_mic"): what is played into the sink "quonvera_speaker"
# is what the microphone hears. Everything is stopped when the command ends.
set -euo pipefail

run_dir=$(mktemp -d /tmp/quonvera-servers.XXXXXX)
chmod 700 "$run_dir"
pids=()
# Ends the servers and removes their folder; the run's exit status stays the command's own.
cleanup() {
  local status=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "${PULSE_SERVER_STARTED:-}" ]; then
    pulseaudio --kill 2>/dev/null || true
    # --kill only asks; the server may still be writing into the runtime folder for a moment.
    for _ in $(seq 50); do pulseaudio --check 2>/dev/null || break; sleep 0.1; done
  fi
  wait 2>/dev/null || true
  # A program that is still quitting may add a file while the folder is removed: try again.
  rm -rf "$run_dir" 2>/dev/null || { sleep 1; rm -rf "$run_dir" 2>/dev/null; } || true
  exit "$status"
}
trap cleanup EXIT

# Stops the run when a server does not come up, showing what the server said.
fail() {
  local what=$1 log=$2
  echo "with-test-servers.sh: $what" >&2
  [ -s "$log" ] && sed 's/^/  | /' "$log" >&2
  exit 1
}

export XDG_RUNTIME_DIR="$run_dir/runtime"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

# X server on a display number it picks itself, so parallel runs never share one.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x800x24 -nolisten tcp -noreset >"$run_dir/xvfb.log" 2>&1 &
xvfb_pid=$!
pids+=("$xvfb_pid")
display=""
for _ in $(seq 200); do
  read -r -t 0.1 display <&"$display_fd" && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start" "$run_dir/xvfb.log"
done
[ -n "$display" ] || fail "Xvfb named no display within 20 s" "$run_dir/xvfb.log"
exec {display_fd}>&-
export DISPLAY=":$display"
x_ready=""
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && { x_ready=1; break; }; sleep 0.1; done
[ -n "$x_ready" ] || fail "Xvfb on $DISPLAY does not answer" "$run_dir/xvfb.log"

# Session bus.
bus_environment=$(dbus-launch --sh-syntax 2>"$run_dir/dbus.log") || fail "dbus-launch failed" "$run_dir/dbus.log"
eval "$bus_environment"
[ -n "${DBUS_SESSION_BUS_PID:-}" ] || fail "dbus-launch started no session bus" "$run_dir/dbus.log"
pids+=("$DBUS_SESSION_BUS_PID")
dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId >/dev/null 2>>"$run_dir/dbus.log" ||
  fail "the session bus at $DBUS_SESSION_BUS_ADDRESS does not answer" "$run_dir/dbus.log"

# Sound server with a virtual microphone.
export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
PULSE_SERVER_STARTED=1
"$(dirname "$0")/start-test-pulseaudio.sh" "$run_dir/pulse.log" || exit 1

"$@"
