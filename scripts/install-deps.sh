#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build and run Quonvera; with --tests also what the
# test suite runs against (servers, a desktop, real X clients). Safe to run again.
# Usage: install-deps.sh [--tests]
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config
  # libraries
  qt6-base-dev nlohmann-json3-dev libcurl4-openssl-dev libicu-dev libsndfile1-dev libpulse-dev
  libx11-dev libxi-dev libxtst-dev libatspi2.0-dev libssl-dev libxcb1-dev libxcb-shape0-dev
  # quonvera-service: HTTP server, shared rate limits
  libcpp-httplib-dev libhiredis-dev
  # the test programs, which the default configuration builds
  libgtest-dev libgmock-dev libcap-dev
  # used at run time: opening the help page; drawing the bundled SVG symbols
  xdg-utils libqt6svg6
  # the application icon's PNG sizes; the .deb's library dependencies (dpkg-shlibdeps)
  librsvg2-bin dpkg-dev
)

test_packages=(
  # benchmarks
  libbenchmark-dev
  # servers and clients the integration tests start (redis-server for quonvera-service's limits)
  xvfb xauth x11-utils x11-xserver-utils xdotool dbus dbus-x11 pulseaudio pulseaudio-utils espeak-ng sox
  python3 redis-server
  # real X clients and desktop services the text insertion tests drive
  openbox xfce4-terminal python3-gi gir1.2-gtk-3.0 at-spi2-core xclip x11-xkb-utils xkb-data
  # the tray tests: a StatusNotifierWatcher stand-in and a menu client (python3-dbus), an XEmbed tray
  python3-dbus trayer
  # the package test: checks of the installed desktop entry and AppStream metadata
  desktop-file-utils appstream
  # the update tests sign their feeds with the real tool
  minisign
)

case "${1:-}" in
  "") ;;
  --tests) packages+=("${test_packages[@]}") ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
