#!/usr/bin/env bash
# Installs every Debian package the player, its tests and its benchmarks need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  cmake g++ pkg-config ninja-build ccache make libsdl2-dev libglew-dev libglu1-mesa-dev libopenal-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev ffmpeg zlib1g-dev libpng-dev
  libjpeg62-turbo-dev libwebp-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core libvorbis-dev libogg-dev
  libopusfile-dev libopus-dev libluajit-5.1-dev luajit lua-socket lua-socket-dev lua-filesystem
  lua-filesystem-dev lua-rex-pcre2 lua-rex-pcre2-dev
  libpcre3-dev libcurl4-openssl-dev libwxgtk3.2-dev librapidxml-dev rapidjson-dev libassimp-dev libnvtt-dev
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth mesa-utils libgl1-mesa-dri libegl-mesa0 libegl-dev
  locales libglm-dev procps gdb strace
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ "${#missing[@]}" -gt 0 ]; then
  echo "install-deps: installing ${#missing[@]} package(s): ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The number-formatting tests run under a German locale, where the decimal separator is a comma.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf8$'; then
  if [ -f /etc/locale.gen ]; then
    $SUDO sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
  fi
fi
