#!/usr/bin/env bash
# Installs every Debian package Sayo needs to build, run and test.
# Idempotent: asks apt only for what is missing, and updates the package
# lists only when something is.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev
  libx11-dev libxtst-dev libxcb1-dev libatspi2.0-dev libpulse-dev
  libespeak-ng-dev libsoxr-dev libsndfile1-dev libpocketsphinx-dev libsphinxbase-dev
  # speech data: the voice, the recognizer's English model
  espeak-ng pocketsphinx-en-us
  # run on a desktop: the opener, the CD tray, and pactl for the watcher that unmutes after a crash
  xdg-utils eject pulseaudio-utils
  # tests, and the private desktop they run in
  libgtest-dev libgmock-dev
  xvfb xauth openbox dbus dbus-x11 at-spi2-core trayer
  pulseaudio mousepad featherpad zenity xdotool x11-utils
  flite sox pocketsphinx pocketsphinx-testdata
  # the format check
  clang-format
  # the sanitized build and the fuzz targets (clang's libFuzzer and sanitizer runtimes), cached compiles
  clang libclang-rt-14-dev ccache
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
