#!/usr/bin/env bash
# Pictures of what a user sees, to look at before a change to the windows lands.
#
# From the running application, on a private X server with openbox and a tray (trayer):
#   tray-menu.png                  the tray icon's open menu
#   indicator-recording.png        the floating indicator while the hotkey is held (with speech)
#   indicator-transcribing.png     ... while the recording is transcribed
#   indicator-cancelled.png        ... after Esc, with Undo
#   indicator-streaming.png        ... in streaming mode
#   history-empty.png, history-items.png, history-no-match.png   the transcript history window
# From the widget tests (windows/): every settings tab, the welcome window, each onboarding
# step and the main window.
#
# Usage: scripts/screenshots.sh [folder]     (default: build/screenshots)
# Builds what it needs in build/ (or $QUONVERA_BUILD_DIR) and installs the test packages.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUONVERA_BUILD_DIR:-$root/build}
out=$(realpath -m "${1:-$build/screenshots}")

if [ -z "${QUONVERA_SCREENSHOTS_ON_TEST_SERVERS:-}" ]; then
  "$root/scripts/install-deps.sh" --tests
  if ! command -v import >/dev/null; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends imagemagick >/dev/null
  fi
  cmake -S "$root" -B "$build" >/dev/null
  cmake --build "$build" -j "$(nproc)" --target quonvera quonvera_scripted_recognizer test_ui >/dev/null
  mkdir -p "$out"
  exec env QUONVERA_SCREENSHOTS_ON_TEST_SERVERS=1 "$root/scripts/with-test-servers.sh" "$0" "$out"
fi

work=$(mktemp -d /tmp/quonvera-screenshots.XXXXXX)
pids=()
app=""
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  # QUONVERA_SCREENSHOTS_KEEP=1 keeps the logs of the run.
  if [ -n "${QUONVERA_SCREENSHOTS_KEEP:-}" ]; then echo "screenshots.sh: logs kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

shot() {
  sleep "${2:-0.4}"
  import -window root "$out/$1.png"
  echo "screenshots.sh: $out/$1.png"
}

wait_for_line() {  # wait_for_line FILE TEXT [tenths of a second]
  for _ in $(seq "${3:-100}"); do grep -qF -- "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  echo "screenshots.sh: gave up waiting for \"$2\" in $1" >&2
  return 1
}

openbox >/dev/null 2>&1 &
pids+=($!)
trayer --edge bottom --align right --widthtype pixel --width 40 --heighttype pixel --height 32 \
  --transparent false --tint 0xdddddd >/dev/null 2>&1 &
pids+=($!)
sleep 1

# The cloud stand-in answers every transcription after a pause, so the transcribing indicator can
# be seen; each answer is another sentence, so the history holds different texts.
python3 "$root/tests/support/cloud_service_standin.py" --port 0 >"$work/standin.log" 2>&1 &
pids+=($!)
wait_for_line "$work/standin.log" "listening on"
service=$(sed -n 's/^listening on //p' "$work/standin.log" | head -1)
answer() { printf '{"status": 200, "delay": %s, "json": {"text": "%s"}}' "$1" "$2"; }
curl -s -X POST "$service/_standin/script" -H 'Content-Type: application/json' -d "{
  \"path\": \"/api/transcribe\",
  \"responses\": [$(answer 4 "Please write this sentence into the text field."),
                  $(answer 0 "Lunch with Sam at noon on Friday, then the dentist at three."),
                  $(answer 0 "Remind me to send the quarterly report & the slides before Monday morning.")]
}" >/dev/null

espeak-ng -w "$work/speech.wav" "Please write this sentence into the text field."

start_field() {
  /usr/bin/python3 "$root/tests/support/gtk_text_field.py" "$work/field.json" >/dev/null 2>&1 &
  field=$!
  pids+=("$field")
  for _ in $(seq 100); do grep -q '"focused": true' "$work/field.json" 2>/dev/null && return 0; sleep 0.1; done
}

start_application() {  # start_application HOME PROGRAM [ENVIRONMENT...]
  local home=$1 program=$2
  shift 2
  mkdir -p "$home/config/quonvera"
  env XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    QUONVERA_SERVICE_URL="$service" "$@" "$program" >"$home/app.log" 2>&1 &
  app=$!
  pids+=("$app")
  wait_for_line "$home/app.log" "MenuBarController: Tray icon shown"
  wait_for_line "$home/app.log" "HotkeyManager:"
  sleep 1
}

stop_application() {
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
}

settings_record() {  # settings_record HOME STREAMING(true|false)
  printf '%s' "{\"com.quonvera.settings\":\"{\\\"hasCompletedFirstLaunch\\\":true,\\\"hasCompletedOnboarding\\\":true,\\\"language\\\":\\\"en\\\",\\\"launchAtLogin\\\":false,\\\"streamingTranscription\\\":$2}\"}" \
    >"$1/config/quonvera/defaults.json"
}

# The tray menu on trayer (bottom right), opened by a click on the icon and chosen with the keys.
tray_icon_click() { xdotool mousemove 1260 784 click 1; sleep 0.6; }
choose_from_tray_menu() {  # choose_from_tray_menu N: the Nth item that can be chosen
  tray_icon_click
  for _ in $(seq "$1"); do xdotool key Down; done
  xdotool key Return
}
# Closed as its close button does (the window manager's Alt+F4), so the application keeps it.
close_window() {  # close_window TITLE
  local window
  window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
  if [ -n "$window" ]; then
    xdotool windowactivate --sync "$window" key alt+F4 2>/dev/null || true
  fi
  sleep 0.3
}

# --- The application: tray menu, history window, indicator modes ---------------------------
home_a="$work/home-a"
mkdir -p "$home_a/config/quonvera"
settings_record "$home_a" false
start_field
start_application "$home_a" "$build/src/quonvera"

tray_icon_click
shot tray-menu
xdotool key Escape
sleep 0.3

# Empty history: "Open Quonvera" and "Transcript History..." are the first items that can be chosen.
choose_from_tray_menu 2
shot history-empty 0.8
close_window 'Transcript History'

hold_and_speak() {
  xdotool search --onlyvisible --name '^Quonvera test field$' windowactivate --sync 2>/dev/null || true
  sleep 0.3
  xdotool keydown Control_R
  paplay -d quonvera_speaker "$work/speech.wav" &
  player=$!
}

hold_and_speak
shot indicator-recording 1.2
wait "$player" || true
xdotool keyup Control_R
shot indicator-transcribing 0.8
wait_for_line "$home_a/app.log" "AppCoordinator: Transcription complete" 150 || true
sleep 1

hold_and_speak
sleep 1.2
xdotool key Escape
shot indicator-cancelled 0.3
wait "$player" || true
xdotool keyup Control_R
sleep 4

# Two more dictations: one into the field, one with no text field to type into (it stays on the
# clipboard and carries the mark in the history).
hold_and_speak
wait "$player" || true
xdotool keyup Control_R
sleep 3
kill "$field" 2>/dev/null || true
sleep 0.5
xdotool keydown Control_R
paplay -d quonvera_speaker "$work/speech.wav"
xdotool keyup Control_R
sleep 3

# With transcripts, the paste item comes first.
choose_from_tray_menu 3
shot history-items 0.8
xdotool type --delay 40 "no such words"
shot history-no-match 0.5
close_window 'Transcript History'
stop_application

# --- Streaming mode, with the scripted recognizer standing in for the local model ------------
home_b="$work/home-b"
mkdir -p "$home_b/config/quonvera"
settings_record "$home_b" true
printf 'Please write\n' >"$work/partials.txt"
printf 'Please write this sentence.' >"$work/final.txt"
start_field
start_application "$home_b" "$build/tests/e2e/support/quonvera_scripted_recognizer" \
  QUONVERA_SCRIPTED_PARTIALS="$work/partials.txt" QUONVERA_SCRIPTED_FINAL="$work/final.txt"
wait_for_line "$home_b/app.log" "model" 100 || true
hold_and_speak
sleep 1
printf 'Please write this sentence\n' >>"$work/partials.txt"
shot indicator-streaming 1.5
wait "$player" || true
xdotool keyup Control_R
sleep 2
stop_application

# --- Every window, tab and onboarding step, from the widget tests ----------------------------
# On a bare display again: the widget tests make their own windows.
for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
wait 2>/dev/null || true
pids=()
mkdir -p "$out/windows"
QUONVERA_SCREENSHOT_DIR="$out/windows" "$build/tests/test_ui" \
  --gtest_filter='SettingsWindowFixture.Screenshots*:FirstRunWindows*:MainWindow*:UpdateCheckDialog*' >"$work/widget-shots.log" 2>&1 ||
  { echo "screenshots.sh: the widget tests failed; see below" >&2; tail -30 "$work/widget-shots.log" >&2; exit 1; }
echo "screenshots.sh: $(find "$out/windows" -name '*.png' | wc -l) pictures in $out/windows"
