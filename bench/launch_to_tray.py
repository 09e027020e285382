#!/usr/bin/python3
"""Launch to tray item: from starting the real program to its StatusNotifierItem registered with
the panel's watcher, for a user who finished the onboarding (the run goes straight to idle).

Usage (on the test servers, which give the session bus and the X display):
  scripts/with-test-servers.sh bench/launch_to_tray.py build/src/quonvera [runs, default 10]

The watcher stand-in (tests/support/status_notifier_watcher.py) runs for the whole measurement,
as a panel does. Each run starts the program in a fresh home folder and stops at the watcher's
receipt of RegisterStatusNotifierItem: that is the moment a panel can show the icon, and it is
seen outside the program, so neither the program's output buffering nor the order of its own log
and registration can flatter it. The program's log line "MenuBarController: Tray icon shown
(StatusNotifierItem)" is timed too, for comparison. Prints every run and the medians.
"""
import json
import os
import queue
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support")
TRAY_LOG_LINE = "MenuBarController: Tray icon shown (StatusNotifierItem)"
DICTATION_STARTED = "AppCoordinator: Hotkey manager started successfully"
SETTLED = {"language": "en", "launchAtLogin": False, "hasCompletedFirstLaunch": True, "hasCompletedOnboarding": True}


def lines_into(stream, into):
    for line in iter(stream.readline, ""):
        into.put((time.monotonic(), line.rstrip("\n")))


# When each of `prefixes` first started a line, in whatever order they come.
def wait_for_all(lines, prefixes, timeout=30):
    deadline = time.monotonic() + timeout
    seen = {}
    while len(seen) < len(prefixes):
        left = deadline - time.monotonic()
        if left <= 0:
            raise RuntimeError("no line starting with " + repr([p for p in prefixes if p not in seen]))
        when, line = lines.get(timeout=left)
        for prefix in prefixes:
            if prefix not in seen and line.startswith(prefix):
                seen[prefix] = when
    return seen


def wait_for(lines, prefix, timeout=30):
    return wait_for_all(lines, [prefix], timeout)[prefix]


def reader(process):
    lines = queue.Queue()
    threading.Thread(target=lines_into, args=(process.stdout, lines), daemon=True).start()
    return lines


def one_run(program, watcher_lines):
    home = tempfile.mkdtemp(prefix="quonvera-launch.")
    try:
        os.makedirs(os.path.join(home, "config", "quonvera"))
        os.makedirs(os.path.join(home, "runtime"), mode=0o700)
        with open(os.path.join(home, "config", "quonvera", "defaults.json"), "w") as defaults:
            json.dump({"com.quonvera.settings": json.dumps(SETTLED)}, defaults)
        environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "config"),
                           XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                           XDG_RUNTIME_DIR=os.path.join(home, "runtime"),
                           QUONVERA_SERVICE_URL="http://127.0.0.1:9", QUONVERA_MODEL_BASE_URL="http://127.0.0.1:9/")
        started = time.monotonic()
        app = subprocess.Popen([program], env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        app_lines = reader(app)
        registered = wait_for(watcher_lines, "registered ")
        # Dictation starting shows that the run went straight to idle, as after the onboarding.
        logged = wait_for_all(app_lines, [TRAY_LOG_LINE, DICTATION_STARTED])[TRAY_LOG_LINE]
        app.send_signal(signal.SIGTERM)
        if app.wait(timeout=30) != 0:
            raise RuntimeError("the program did not quit cleanly")
        wait_for(watcher_lines, "unregistered ")
        return (registered - started) * 1000, (logged - started) * 1000
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program = os.path.realpath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    watcher = subprocess.Popen(["/usr/bin/python3", os.path.join(SUPPORT, "status_notifier_watcher.py")],
                               stdout=subprocess.PIPE, text=True)
    try:
        watcher_lines = reader(watcher)
        wait_for(watcher_lines, "ready")
        at_watcher, in_log = [], []
        for run in range(1, runs + 1):
            registered, logged = one_run(program, watcher_lines)
            at_watcher.append(registered)
            in_log.append(logged)
            print(f"run {run}: item registered at the watcher {registered:.1f} ms, log line {logged:.1f} ms", flush=True)
        print(f"launch to tray item registered (watcher present), median of {runs}: "
              f"{statistics.median(at_watcher):.1f} ms (min {min(at_watcher):.1f}, max {max(at_watcher):.1f}; goal: under 300 ms)")
        print(f"launch to \"{TRAY_LOG_LINE}\", median of {runs}: {statistics.median(in_log):.1f} ms")
    finally:
        watcher.terminate()
        watcher.wait()


if __name__ == "__main__":
    main()
