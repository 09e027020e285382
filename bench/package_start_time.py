#!/usr/bin/env python3
"""The .deb's size, and how long the program takes to start when run from the package against
the same program run from the build tree.

Builds the package of a build tree in a scratch folder (cpack), unpacks it, and starts each program
ten times: to the exit of `--version` (the process and its libraries loaded, Qt's command line
answered, no desktop needed) and to "AppDelegate: Application launched" (the whole start a user
waits for: platform plugin, tray, windows, services, on the test servers' display, bus and sound
server). Prints the medians. Run it on the test servers:

    scripts/with-test-servers.sh bench/package_start_time.py build
"""
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 10
LAUNCHED = b"AppDelegate: Application launched"


def build_package(build, scratch):
    cpack = subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", scratch],
                           capture_output=True, text=True)
    if cpack.returncode != 0:
        sys.exit(f"cpack failed:\n{cpack.stdout}{cpack.stderr}")
    debs = [name for name in os.listdir(scratch) if name.startswith("quonvera_") and name.endswith(".deb")]
    if len(debs) != 1:
        sys.exit(f"expected one quonvera_*.deb in {scratch}, found {debs}")
    deb = os.path.join(scratch, debs[0])
    root = os.path.join(scratch, "root")
    subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
    return deb, os.path.join(root, "usr", "bin", "quonvera")


def time_version(program):
    start = time.monotonic()
    subprocess.run([program, "--version"], check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - start


def fresh_home(scratch):
    """A user who finished the welcome and the onboarding, so the start goes straight to idle."""
    home = tempfile.mkdtemp(dir=scratch)
    os.makedirs(os.path.join(home, "config", "quonvera"))
    settings = json.dumps({"hasCompletedFirstLaunch": True, "hasCompletedOnboarding": True})
    with open(os.path.join(home, "config", "quonvera", "defaults.json"), "w") as file:
        json.dump({"com.quonvera.settings": settings}, file)
    return home


def time_launch(program, scratch):
    home = fresh_home(scratch)
    environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "config"),
                       XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                       QUONVERA_SERVICE_URL="http://127.0.0.1:9")
    start = time.monotonic()
    process = subprocess.Popen([program], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=environment)
    try:
        for line in process.stdout:
            if LAUNCHED in line:
                return time.monotonic() - start
        sys.exit(f"{program} exited ({process.wait()}) before \"{LAUNCHED.decode()}\"")
    finally:
        # The next run must not find this one holding the single-instance name.
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        process.stdout.close()
        shutil.rmtree(home, ignore_errors=True)


def medians_ms(measure, programs, *arguments):
    """Median start time of each program; the programs take turns, so a change in the machine's
    load during the runs falls on all of them alike."""
    for program in programs:
        measure(program, *arguments)  # warm the page cache once, as for every later start
    times = {program: [] for program in programs}
    for _ in range(RUNS):
        for program in programs:
            times[program].append(measure(program, *arguments))
    return [1000 * statistics.median(times[program]) for program in programs]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: package_start_time.py <build folder>")
    build = os.path.realpath(sys.argv[1])
    built = os.path.join(build, "src", "quonvera")
    with tempfile.TemporaryDirectory(prefix="quonvera-package-bench.") as scratch:
        deb, packaged = build_package(build, scratch)
        installed_kb = subprocess.run(["dpkg-deb", "-f", deb, "Installed-Size"], check=True,
                                      capture_output=True, text=True).stdout.strip()
        print(f"package {os.path.basename(deb)}: {os.path.getsize(deb) / 1024:.0f} KiB "
              f"(installed {int(installed_kb) / 1024:.1f} MiB); program {os.path.getsize(packaged) / 1024:.0f} KiB "
              f"in the package, {os.path.getsize(built) / 1024:.0f} KiB in the build tree")
        for what, measure, arguments in (("--version to exit", time_version, ()),
                                         ("start to \"Application launched\"", time_launch, (scratch,))):
            from_package, from_build = medians_ms(measure, [packaged, built], *arguments)
            print(f"{what}, median of {RUNS}: package {from_package:.1f} ms, build tree {from_build:.1f} ms "
                  f"(package/build tree {from_package / from_build:.2f})")


if __name__ == "__main__":
    main()
