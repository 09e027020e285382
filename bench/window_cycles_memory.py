#!/usr/bin/python3
"""Resident memory of the idle application after its windows were opened and closed, and whether
it grows over many open/close cycles.

Usage (on the test servers: X display, session bus, sound server):
  scripts/with-test-servers.sh bench/window_cycles_memory.py build/src/quonvera [cycles, default 50] [ITEM...]

ITEM: only these tray menu items' windows are cycled (e.g. "Settings..."), to tell which one grows.

A new user's run, driven from outside the process as a user would: openbox manages the windows,
the watcher stand-in (tests/support/status_notifier_watcher.py) is the panel's tray. The program
starts in an empty home folder, so the welcome window comes up; "Get Started" and the five
onboarding steps are pressed through with the keyboard (xdotool), which starts dictation. Then each
cycle opens the main window, the transcript history and the settings from the tray menu over D-Bus
(tests/support/tray_menu.py click "Open Quonvera" / "Transcript History..." / "Settings...") and
closes each with Alt+F4. Prints the resident memory (VmRSS) idle before any cycle, after cycle 1,
10 and the last, each read once the program has been quiet for a second.
"""
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support")
PYTHON = "/usr/bin/python3"  # the one with python3-dbus
WINDOWS = [("Open Quonvera", "Quonvera"), ("Transcript History...", "Transcript History"),
           ("Settings...", "Quonvera Settings")]


class Log:
    """Everything a process writes, collected by a thread, searchable while it runs."""

    def __init__(self, process):
        self.text = ""
        self.lock = threading.Lock()
        threading.Thread(target=self.collect, args=(process.stdout,), daemon=True).start()

    def collect(self, stream):
        for line in iter(stream.readline, ""):
            with self.lock:
                self.text += line

    def wait_for(self, text, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                if text in self.text:
                    return True
            time.sleep(0.02)
        return False


def run(*arguments):
    return subprocess.run(arguments, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode


def window_shown(title):
    return run("xdotool", "search", "--onlyvisible", "--name", "^" + title + "$") == 0


def wait_until(done, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if done():
            return True
        time.sleep(0.02)
    return False


def type_into(title, keys):
    if not wait_until(lambda: window_shown(title)):
        raise RuntimeError("no window " + repr(title))
    run("xdotool", "search", "--onlyvisible", "--name", "^" + title + "$", "windowactivate", "--sync")
    run("xdotool", "key", "--clearmodifiers", keys)


# A key that arrives while the window is still taking the focus is lost: typed again after a pause.
def press_on(log, title, expected):
    for _ in range(3):
        type_into(title, "space")
        if log.wait_for(expected, 5):
            return
    raise RuntimeError("no " + repr(expected))


def close(title):
    for _ in range(3):
        type_into(title, "alt+F4")
        if wait_until(lambda: not window_shown(title), 5):
            return
    raise RuntimeError("window " + repr(title) + " did not close")


def open_from_tray(item, title):
    for _ in range(3):
        if run(PYTHON, os.path.join(SUPPORT, "tray_menu.py"), "click", item) != 0:
            raise RuntimeError("the tray menu has no item " + repr(item))
        if wait_until(lambda: window_shown(title), 5):
            return
    raise RuntimeError(repr(item) + " opened no window " + repr(title))


def resident_mb(pid):
    time.sleep(1)  # windows closed a moment ago are deleted from the event loop
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    raise RuntimeError("no VmRSS")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program = os.path.realpath(sys.argv[1])
    cycles = int(sys.argv[2]) if len(sys.argv) > 2 else 50
    windows = [(item, title) for item, title in WINDOWS if item in sys.argv[3:]] if len(sys.argv) > 3 else WINDOWS
    home = tempfile.mkdtemp(prefix="quonvera-windows.")
    os.makedirs(os.path.join(home, "runtime"), mode=0o700)
    processes = []
    try:
        processes.append(subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        watcher = subprocess.Popen([PYTHON, os.path.join(SUPPORT, "status_notifier_watcher.py")],
                                   stdout=subprocess.PIPE, text=True)
        processes.append(watcher)
        if not Log(watcher).wait_for("ready"):
            raise RuntimeError("the StatusNotifierWatcher stand-in did not start")
        environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "config"),
                           XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                           XDG_RUNTIME_DIR=os.path.join(home, "runtime"),
                           QUONVERA_SERVICE_URL="http://127.0.0.1:9", QUONVERA_MODEL_BASE_URL="http://127.0.0.1:9/")
        app = subprocess.Popen([program], env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        processes.append(app)
        log = Log(app)
        if not log.wait_for("MenuBarController: Tray icon shown (StatusNotifierItem)"):
            raise RuntimeError("no tray icon:\n" + log.text)

        # The first run: the welcome window, then the onboarding's five steps.
        press_on(log, "Welcome", "ApplicationWindows: Showing the onboarding")
        for step in ["OnboardingPresenter: Showing step microphone", "OnboardingPresenter: Showing step accessibility",
                     "OnboardingPresenter: Showing step microphoneDevice", "OnboardingPresenter: Showing step complete",
                     "OnboardingPresenter: Onboarding completed"]:
            press_on(log, "Welcome to Quonvera", step)
        if not log.wait_for("AppCoordinator: Hotkey manager started successfully"):
            raise RuntimeError("dictation did not start:\n" + log.text)
        wait_until(lambda: not window_shown("Welcome to Quonvera"))
        time.sleep(2)  # start-up work settles (device list, model check)
        print(f"idle after the welcome window and the onboarding: {resident_mb(app.pid):.1f} MB", flush=True)

        started = time.monotonic()
        for cycle in range(1, cycles + 1):
            for item, title in windows:
                open_from_tray(item, title)
                close(title)
            if cycle in (1, 10, cycles):
                print(f"after cycle {cycle}: {resident_mb(app.pid):.1f} MB", flush=True)
        print(f"{cycles} cycles of {', '.join(title for _, title in windows)} opened and closed "
              f"in {time.monotonic() - started:.0f} s (goal: under 80 MB, no growth)")
        if app.poll() is not None:
            raise RuntimeError("the program ended:\n" + log.text)
        app.send_signal(signal.SIGTERM)
        app.wait(timeout=30)
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.terminate()
                process.wait()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
