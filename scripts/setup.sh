#!/usr/bin/env bash
# Installs every Debian 12 package that the build, the tests and the demo need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-base-private-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  qt6-webengine-dev qt6-webengine-dev-tools qt6-multimedia-dev qt6-httpserver-dev qt6-websockets-dev
  qtkeychain-qt6-dev libqrcodegencpp-dev nlohmann-json3-dev libsimdjson-dev libbenchmark-dev libgtest-dev libjs-leaflet
  xvfb xauth openbox xdotool x11-utils python3-pyatspi at-spi2-core weston qt6-wayland imagemagick fonts-noto-cjk fonts-noto-color-emoji poppler-utils
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-tools
  gnome-keyring dbus dbus-x11 libsecret-tools lintian desktop-file-utils appstream ffmpeg espeak-ng sox libopencore-amrnb-dev libglib2.0-dev libxcb1-dev libpng-dev libfontconfig-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
