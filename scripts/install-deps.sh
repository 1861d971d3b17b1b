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
  locales libglm-dev procps gdb strace acl
)

# Two runs at once (`make run` beside `make test`) take turns, so that the second finds installed
# what the first installed and the locale is generated once.
exec 9<"${BASH_SOURCE[0]}"
flock 9

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# apt-get fails at once while another package manager (another install, an automatic update) holds
# the package lists' or dpkg's lock: wait for it to end, saying once for each holder whom we wait
# for, and try again; any other failure ends the script.
apt_get() {
  local out holder seen=""
  out=$(mktemp)
  while :; do
    if $SUDO env LC_ALL=C DEBIAN_FRONTEND=noninteractive apt-get "$@" >"$out" 2>&1; then
      cat "$out"
      rm -f "$out"
      return 0
    fi
    holder=$(grep -m1 -E '^E: (Could not get lock|Unable to acquire the dpkg frontend lock)' "$out" || true)
    if [ -z "$holder" ]; then
      cat "$out" >&2
      rm -f "$out"
      return 1
    fi
    if [ "$holder" != "$seen" ]; then
      echo "install-deps: waiting for the package manager's lock (${holder#E: })"
      seen=$holder
    fi
    sleep 1
  done
}

if [ "${#missing[@]}" -gt 0 ]; then
  echo "install-deps: installing ${#missing[@]} package(s): ${missing[*]}"
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The number-formatting tests run under a German locale, where the decimal separator is a comma.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf8$'; then
  if [ -f /etc/locale.gen ]; then
    $SUDO sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
  fi
fi
