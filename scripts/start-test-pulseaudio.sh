#!/usr/bin/env bash
# Starts the private PulseAudio server of a test run (PULSE_RUNTIME_PATH must be set) and returns
# once it answers: a null sink "quonvera_speaker" whose monitor is remapped as the virtual
# microphone "quonvera_mic" (what is played into the sink is what the microphone hears), both set
# as defaults. Used by with-test-servers.sh, and by tests that restart the server.
# Usage: start-test-pulseaudio.sh LOG_FILE
set -euo pipefail
log_file=${1:?usage: start-test-pulseaudio.sh LOG_FILE}
: "${PULSE_RUNTIME_PATH:?PULSE_RUNTIME_PATH must name the private folder of the test run}"

# Stops with the server's log when it does not come up.
fail() {
  echo "start-test-pulseaudio.sh: $1" >&2
  [ -s "$log_file" ] && sed 's/^/  | /' "$log_file" >&2
  exit 1
}

pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit --system=false \
  --log-target=file:"$log_file" -n \
  --load="module-native-protocol-unix" \
  --load="module-null-sink sink_name=quonvera_speaker sink_properties=device.description=Quonvera_Speaker" \
  --load="module-remap-source master=quonvera_speaker.monitor source_name=quonvera_mic source_properties=device.description=Quonvera_Microphone" \
  --load="module-always-sink" || fail "PulseAudio did not start"
answered=""
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && { answered=1; break; }; sleep 0.1; done
[ -n "$answered" ] || fail "PulseAudio does not answer"
pactl set-default-source quonvera_mic || fail "PulseAudio has no virtual microphone quonvera_mic"
pactl set-default-sink quonvera_speaker || fail "PulseAudio has no sink quonvera_speaker"
# An idle null sink renders in blocks of up to two seconds; a low-latency stream of silence keeps
# it rendering in small blocks, as a sound card would. It ends with the server.
nohup pacat --playback --device=quonvera_speaker --raw --format=s16le --rate=16000 --channels=1 \
  --latency-msec=20 </dev/zero >/dev/null 2>&1 &
