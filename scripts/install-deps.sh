#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Nudora need.
# Only packages that are missing are installed; apt-get update runs first when
# anything is missing. Uses sudo only when not already root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qtbase5-dev qtbase5-dev-tools libqt5network5
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libhidapi-dev libudev-dev
  clang libclang-rt-dev
  umockdev libumockdev-dev gir1.2-umockdev-1.0
  openssl ca-certificates
  desktop-file-utils appstream libglib2.0-bin
  dbus-daemon xvfb libxcb1-dev
  binutils-mingw-w64-x86-64 g++-mingw-w64-x86-64
  clang-format clang-tidy python3
  libpulse-dev pulseaudio pulseaudio-utils
  qtkeychain-qt5-dev qtkeychain-qt6-dev gnome-keyring libsecret-tools
  debhelper dpkg-dev lintian fakeroot qt6-qpa-plugins
  libmosquitto-dev mosquitto mosquitto-clients
)
# The screenshot and the drawing of the @2x pictures (scripts/screenshot.sh,
# resources/draw_add_to_slack.py).
if [ "${NUDORA_WITH_DOCS:-0}" = 1 ]; then
  packages+=(xvfb x11-apps x11-utils netpbm python3-pil fonts-dejavu-core)
fi
if [ "${NUDORA_WITH_BENCH:-0}" = 1 ]; then
  packages+=(libbenchmark-dev time at-spi2-core dbus-bin)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

run_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
export DEBIAN_FRONTEND=noninteractive
run_as_root apt-get update
run_as_root apt-get install -y --no-install-recommends "${missing[@]}"
