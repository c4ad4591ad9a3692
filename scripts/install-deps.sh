#!/usr/bin/env bash
# Installs every Debian package Mercavela needs to build, run, test, fuzz,
# benchmark and package itself. Safe to run again: it installs only what is
# missing and refreshes the package lists at most once.
set -euo pipefail

packages=(
  # build
  cmake g++ make ninja-build pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick fonts-liberation
  python3 python3-pyatspi dbus dbus-x11 at-spi2-core libx11-6
  qt6-gtk-platformtheme gnome-themes-extra
  weston qt6-wayland
  valgrind
  libxcb1-dev
  # fuzzing
  clang-14 libfuzzer-14-dev libclang-rt-14-dev
  # packaging
  desktop-file-utils appstream dpkg-dev file
  debootstrap debian-archive-keyring wget
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
