#!/usr/bin/env bash
# The application as a user installs it: builds the .deb of a build tree in a scratch folder and
# checks what is inside (files, dependencies, nothing of the service or of whisper.cpp's library
# files), validates the installed desktop entry and AppStream metadata with the freedesktop tools,
# and runs the program from a staged install and from the unpacked package.
# Usage: package_test.sh <build folder> <source folder> <project version>
set -uo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
version=$3
app_id=org.quonvera.Quonvera

scratch=$(mktemp -d /tmp/quonvera-package-test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
finish() { [ "$failures" -eq 0 ] && echo "package test: all checks passed" && exit 0; echo "package test: $failures check(s) failed"; exit 1; }

# The id the program uses for its window class and single-instance name, from its own source.
program_id=$(sed -n 's/.*kApplicationId = "\([^"]*\)".*/\1/p' "$source/src/platform/ApplicationIdentity.h")
[ "$program_id" = "$app_id" ] || fail "the program's application id is '$program_id', the installed files are named $app_id"

# --- the package --------------------------------------------------------------------------------
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  fail "cpack -G DEB failed"
  finish
fi
debs=("$scratch"/out/quonvera_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  fail "expected one quonvera_*.deb, found: ${debs[*]}"
  finish
fi
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quonvera ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's is $version"
for name in Maintainer Description Section Homepage; do
  [ -n "$(field "$name")" ] || fail "the control field $name is empty"
done

# Linked libraries (found by dpkg-shlibdeps) and those used without being linked.
depends=", $(field Depends),"
for package in libqt6core6 libqt6widgets6 libqt6dbus6 libpulse0 libatspi2.0-0 libcurl4 libx11-6 libxtst6 \
               xdg-utils libqt6svg6; do
  [[ $depends == *", $package"[\ ,]* ]] || fail "Depends lacks $package: $(field Depends)"
done
[[ ", $(field Recommends)," == *", at-spi2-core"[\ ,]* ]] || fail "Recommends lacks at-spi2-core: $(field Recommends)"

dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$scratch/contents"
expected=(
  /usr/bin/quonvera
  /usr/share/quonvera/help/keyboard-access.html
  /usr/share/applications/$app_id.desktop
  /usr/share/metainfo/$app_id.metainfo.xml
  /usr/share/icons/hicolor/scalable/apps/$app_id.svg
)
for size in 16 22 24 32 48 64 128 256 512; do expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"); done
for path in "${expected[@]}"; do grep -qxF "$path" "$scratch/contents" || fail "the package lacks $path"; done
# Only the application: not the service, not the headers, static libraries or CMake files that a
# fetched whisper.cpp installs.
only_application() {
  local unexpected
  if unexpected=$(grep -E 'quonvera-service|/include/|\.a$|\.so|/cmake/|/pkgconfig/|whisper|ggml' "$2"); then
    fail "$1 holds files that are not the application's: $unexpected"
  fi
}
only_application "the package" "$scratch/contents"

dpkg-deb -x "$deb" "$scratch/root"
if needed=$(readelf -d "$scratch/root/usr/bin/quonvera" | grep -E 'NEEDED.*(whisper|ggml)'); then
  fail "the packaged program needs whisper.cpp as a shared library: $needed"
fi
readelf -S "$scratch/root/usr/bin/quonvera" | grep -q '\.debug_info' && fail "the packaged program is not stripped"

# --- a staged install ---------------------------------------------------------------------------
stage=$scratch/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$scratch/install.log" 2>&1 || fail "cmake --install failed: $(cat "$scratch/install.log")"
(cd "$stage" && find . -type f | sed 's|^\.||') >"$scratch/installed"
only_application "a full install" "$scratch/installed"

desktop=$stage/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop" >"$scratch/desktop.log" 2>&1 || fail "desktop-file-validate: $(cat "$scratch/desktop.log")"
entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry StartupWMClass)" = "$app_id" ] || fail "StartupWMClass is '$(entry StartupWMClass)', the window class is $app_id"
[ "$(entry Icon)" = "$app_id" ] || fail "Icon is '$(entry Icon)'"
[ "$(entry Exec)" = quonvera ] || fail "Exec is '$(entry Exec)'"
[ -x "$stage/usr/bin/$(entry Exec)" ] || fail "Exec names no installed program"

metainfo=$stage/usr/share/metainfo/$app_id.metainfo.xml
appstreamcli validate --no-net "$metainfo" >"$scratch/appstream.log" 2>&1 || fail "appstreamcli validate: $(cat "$scratch/appstream.log")"
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}\"/>" "$metainfo" || fail "the metainfo has no release $version with a date"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" || fail "the metainfo does not launch $app_id.desktop"

# A PNG's width and height are the big-endian words at bytes 16 and 20.
for size in 16 22 24 32 48 64 128 256 512; do
  png=$stage/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  read -r -a bytes <<<"$(od -An -tu1 -j12 -N12 "$png")"
  chunk=$(printf '%b' "$(printf '\\x%02x' "${bytes[@]:0:4}")")
  width=$(( (bytes[4] << 24) | (bytes[5] << 16) | (bytes[6] << 8) | bytes[7] ))
  height=$(( (bytes[8] << 24) | (bytes[9] << 16) | (bytes[10] << 8) | bytes[11] ))
  [ "$chunk" = IHDR ] && [ "$width" -eq "$size" ] && [ "$height" -eq "$size" ] ||
    fail "the $size px icon is not a $size x $size PNG (${chunk} ${width}x${height})"
done


# --version from the staged install and from the package, with no display or bus to lean on.
for program in "$stage/usr/bin/quonvera" "$scratch/root/usr/bin/quonvera"; do
  output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS "$program" --version 2>&1)
  [[ $output =~ ^Quonvera\ ${version//./\\.}\ \([0-9]+\)$ ]] || fail "$program --version printed '$output'"
done

# The staged program opens its own help page, the one beside its bin folder: a new user in a session
# without keyboard access (XDG_SESSION_TYPE=wayland, drawn through X all the same) is walked to the
# keyboard-access step, whose first button opens the page with xdg-open (stood in for here).
open_help_page() {
  if [ -z "${DISPLAY:-}" ]; then
    fail "no X display: run under scripts/with-test-servers.sh"
    return
  fi
  local home=$scratch/home
  mkdir -p "$home/config" "$home/bin"
  printf '#!/bin/sh\nprintf "%%s" "$1" >"%s/opened.part" && mv "%s/opened.part" "%s/opened"\n' "$home" "$home" "$home" \
    >"$home/bin/xdg-open"
  chmod +x "$home/bin/xdg-open"
  openbox >/dev/null 2>&1 &
  local wm=$!
  PATH="$home/bin:$PATH" XDG_SESSION_TYPE=wayland QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$home/config" \
    XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" QUONVERA_SERVICE_URL=http://127.0.0.1:9 \
    QUONVERA_MODEL_BASE_URL=http://127.0.0.1:9/ "$stage/usr/bin/quonvera" >"$home/app.log" 2>&1 &
  local app=$!
  # Space presses each window's first button: "Get Started", the microphone step's, then the help.
  for _ in $(seq 60); do
    [ -f "$home/opened" ] && break
    for title in "Welcome to Quonvera" "Welcome"; do
      xdotool search --onlyvisible --name "^$title\$" windowactivate --sync >/dev/null 2>&1 &&
        xdotool key --clearmodifiers space && break
    done
    sleep 0.5
  done
  kill "$app" "$wm" 2>/dev/null
  wait "$app" "$wm" 2>/dev/null
  local expected="file://$stage/usr/share/quonvera/help/keyboard-access.html"
  [ "$(cat "$home/opened" 2>/dev/null)" = "$expected" ] ||
    fail "the staged program opened '$(cat "$home/opened" 2>/dev/null)', not its help page $expected; it said: $(cat "$home/app.log")"
  [ -f "${expected#file://}" ] || fail "the staged program's help page $expected is missing"
}
open_help_page

finish
