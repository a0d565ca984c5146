#!/usr/bin/env bash
# Installs the Debian packages Tovrelle needs to build, run and test.
# Only what is missing is installed; safe to run again.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config gettext
  libwxgtk3.2-dev libgtk-3-dev
  portaudio19-dev
  libspeechd-dev
  ffmpeg libavformat-dev libavcodec-dev libavutil-dev
  nlohmann-json3-dev
  libcurl4-openssl-dev libssl-dev
  libpcre2-dev
  libuchardet-dev
  libfmt-dev libspdlog-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev
  xvfb xauth dbus dbus-x11 at-spi2-core python3 python3-pyatspi xdotool xclip
  orca speech-dispatcher openbox procps python3-gi gir1.2-gtk-3.0
  libasound2-plugins alsa-utils
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: every package is present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
