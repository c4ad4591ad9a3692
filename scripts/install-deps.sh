#!/usr/bin/env bash
# Installs the Debian packages Mercavela needs, on Debian 12 (bookworm) and
# Debian 13 (trixie). Safe to run again: it installs only what is missing and
# refreshes the package lists at most once.
#   bash scripts/install-deps.sh          everything: build, run, test, fuzz,
#                                         benchmark and package (scripts/test.sh)
#   bash scripts/install-deps.sh --play   only what building and running the
#                                         game needs (scripts/play.sh)
#   bash scripts/install-deps.sh --windows
#                                         what making and testing the Windows
#                                         package needs (scripts/windows.sh)
#   bash scripts/install-deps.sh --windows-root
#                                         what scripts/windows.sh needs on
#                                         Debian 12 for its Debian 13 root
#   bash scripts/install-deps.sh --with-windows
#                                         everything and --windows: the
#                                         Debian 13 root that, on Debian 12,
#                                         the other release's run and the
#                                         Windows build share
set -euo pipefail

mode=all
with_windows=
case "${1:-}" in
  "") ;;
  --play) mode=play ;;
  --windows) mode=windows ;;
  --windows-root) mode=windows-root ;;
  --with-windows) with_windows=1 ;;
  *)
    echo "usage: bash scripts/install-deps.sh [--play | --windows | --windows-root | --with-windows]" >&2
    exit 2
    ;;
esac

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

updated=
update() {
  if [ -z "$updated" ]; then
    "${sudo_cmd[@]}" apt-get update
    updated=1
  fi
}

codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")

# The window is drawn in Arial and Arial Narrow; Liberation Sans and
# Liberation Sans Narrow have their metrics. Debian 13's fonts-liberation
# (2.x) no longer has the Narrow faces: they have a package of their own.
fonts=(fonts-liberation)
if [ "$codename" != bookworm ]; then
  fonts+=(fonts-liberation-sans-narrow)
fi

# Building and running the game; libxcb's header for the window icon on X11.
packages=(
  cmake g++ ninja-build
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev libxcb1-dev
  "${fonts[@]}"
)
# A player in a Wayland session gets Qt's Wayland platform too.
if [ "$mode" = play ] && [ -n "${WAYLAND_DISPLAY:-}" ]; then
  packages+=(qt6-wayland)
fi

# The Windows package: Qt for Windows is built from Debian's Qt source with
# MinGW-w64 against the release's own Qt host tools (moc, rcc, uic), and the
# game and its GoogleTest tests are cross-built with them; Wine runs the
# tests, NSIS makes the installer, and the package carries the Liberation
# faces that stand in for Arial and Arial Narrow.
windows_packages=(
  cmake ninja-build g++-mingw-w64-x86-64-posix
  qt6-base-dev qt6-base-dev-tools googletest
  dpkg-dev xz-utils ca-certificates ccache
  wine wine64 nsis zip unzip xvfb xauth xdotool imagemagick python3
  "${fonts[@]}"
)
if [ "$mode" = windows ]; then
  packages=("${windows_packages[@]}")
elif [ -n "$with_windows" ]; then
  packages+=("${windows_packages[@]}")
fi
# On Debian 12, scripts/windows.sh works in a Debian 13 root that mmdebstrap
# makes (scripts/debian-tarball.sh).
if [ "$mode" = windows-root ]; then
  packages=(mmdebstrap debian-archive-keyring wget ca-certificates)
fi

if [ "$mode" = all ]; then
  # The fuzzer: the release's own clang with its libFuzzer and sanitizer
  # runtimes (Debian 12: clang 14; Debian 13: clang 19).
  case "$codename" in
    bookworm) llvm=14 ;;
    trixie) llvm=19 ;;
    *)
      update
      llvm=$(apt-cache depends clang | sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1)
      [ -n "$llvm" ] || {
        echo "install-deps: cannot tell which clang this release has" >&2
        exit 1
      }
      ;;
  esac

  packages+=(
    # build (through the compiler cache), formatting
    make pkg-config ccache clang-format
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth xdotool x11-utils imagemagick
    python3 python3-pyatspi dbus dbus-x11 at-spi2-core libx11-6
    qt6-gtk-platformtheme gnome-themes-extra
    weston qt6-wayland
    valgrind
    # end-to-end runs under a real window manager and a real screen reader
    openbox orca
    # fuzzing
    clang "clang-$llvm" "libfuzzer-$llvm-dev" "libclang-rt-$llvm-dev"
    # packaging and its checks: the Debian package built by
    # dpkg-buildpackage (which checks for build-essential) with debhelper,
    # and lintian; the second build is Debian's reprotest's, with what it
    # recommends and the test uses: sudo (another user and host name),
    # faketime, locales-all, disorderfs (another file order) and
    # diffoscope-minimal; Debian's own tools on roots that mmdebstrap makes
    # (as do the runs on the other release and, on Debian 12, of the Windows
    # build): sbuild, autopkgtest and piuparts, the first two in user
    # namespaces (uidmap), where sbuild brings the loopback up with ip
    # (iproute2, which Debian 13's sbuild recommends and cannot build without)
    desktop-file-utils appstream build-essential dpkg-dev debhelper file lintian man-db
    reprotest sudo faketime locales-all disorderfs diffoscope-minimal
    mmdebstrap uidmap sbuild iproute2 autopkgtest piuparts
    debian-archive-keyring wget ca-certificates
  )
fi

# The window at a fractional scale on Wayland: Debian 13's Qt renders at
# the scale that sway offers (wp_fractional_scale_v1); Debian 12's Qt has no
# such scales, and its sway refuses to run as root.
if [ "$mode" = all ] && [ "$codename" != bookworm ]; then
  packages+=(sway grim)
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
update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
