#!/usr/bin/env bash
# What the running application costs while nothing happens: CPU time and wake-ups over a quiet
# period, and resident memory, with its tray icon (in an XEmbed tray) and its windows' machinery
# created. Run it on the test servers:
#   scripts/with-test-servers.sh bench/idle_footprint.sh build/src/quonvera [seconds, default 60]
set -euo pipefail
program=$(realpath "$1")
seconds=${2:-60}

home=$(mktemp -d /tmp/quonvera-idle.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

# A user who finished the welcome and the onboarding: the run goes straight to idle.
mkdir -p "$home/config/quonvera"
printf '%s' '{"com.quonvera.settings":"{\"language\":\"en\",\"launchAtLogin\":false,\"hasCompletedFirstLaunch\":true,\"hasCompletedOnboarding\":true}"}' \
  >"$home/config/quonvera/defaults.json"

trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel --height 32 >/dev/null 2>&1 &
pids+=($!)
sleep 1
XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  QUONVERA_SERVICE_URL=http://127.0.0.1:9 "$program" >"$home/app.log" 2>&1 &
app=$!
pids+=("$app")
for _ in $(seq 100); do grep -q "AppDelegate: Application launched" "$home/app.log" && break; sleep 0.1; done
sleep 5  # start-up work settles (device list, model check, tray registration)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
# One line per thread: its id and how often it has been switched in (each wake-up counts).
wakeups() {
  for task in /proc/"$app"/task/*; do
    awk -v tid="${task##*/}" '/^(non)?voluntary_ctxt_switches/ {n += $2} END {print tid, n}' "$task/status" 2>/dev/null || true
  done
}
ticks_per_second=$(getconf CLK_TCK)
ticks_before=$(cpu_ticks)
wakeups "$app" >"$home/wakeups-before"
sleep "$seconds"
ticks=$(( $(cpu_ticks) - ticks_before ))
wakeups "$app" >"$home/wakeups-after"
# Threads that ended or began meanwhile are left out: only a thread seen at both ends counts.
woke=$(awk 'NR == FNR {before[$1] = $2; next} ($1 in before) {n += $2 - before[$1]} END {print n + 0}' \
  "$home/wakeups-before" "$home/wakeups-after")
rss_kb=$(awk '/^VmRSS/ {print $2}' "/proc/$app/status")

awk -v t="$ticks" -v hz="$ticks_per_second" -v s="$seconds" -v w="$woke" -v rss="$rss_kb" 'BEGIN {
  printf "idle for %d s: CPU %.2f s (%.3f %% of one core), %d thread wake-ups (%.2f per second)\n", s, t / hz, 100 * t / hz / s, w, w / s
  printf "resident memory: %.1f MB (goal: under 60 MB)\n", rss / 1024
}'
