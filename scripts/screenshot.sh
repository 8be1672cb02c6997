#!/usr/bin/env bash
# Takes the README's screenshot: the real main window of a Release build on a
# first start, shown by X on a virtual screen (Xvfb) and captured with xwd.
#   bash scripts/screenshot.sh [OUTPUT.png] [SCALE]
# OUTPUT defaults to docs/screenshot.png; SCALE (QT_SCALE_FACTOR, default 1)
# shows the window as on a screen with that many device pixels per pixel.
# NUDORA_QT_MAJOR=6 in the environment takes the Qt 6 build.
set -euo pipefail
cd "$(dirname "$0")/.."
NUDORA_WITH_DOCS=1 bash scripts/install-deps.sh
output="$(realpath -m "${1:-docs/screenshot.png}")"
scale="${2:-1}"
qt_major="${NUDORA_QT_MAJOR:-5}"
build=build
[ "$qt_major" = 5 ] || build="build-qt$qt_major"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUDORA_QT_MAJOR="$qt_major"
cmake --build "$build" --target nudora

# A copy of the program in a folder of its own, so that it starts on a new
# settings.ini; a display number no other X server holds.
work="$(mktemp -d)"
trap 'kill "${app_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$build/src/nudora" "$work/"
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
  display=$((display + 1))
done
Xvfb ":$display" -screen 0 1400x900x24 -nolisten tcp &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

DISPLAY=":$display" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" "$work/nudora" \
  >"$work/log" 2>&1 &
app_pid=$!
title="Nudora: The Do-Not-Disturb Light"
for _ in $(seq 100); do
  DISPLAY=":$display" xwininfo -name "$title" >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 1 # the first paint
DISPLAY=":$display" xwd -silent -name "$title" | xwdtopnm 2>/dev/null | pnmtopng >"$output"
echo "Wrote $output"
