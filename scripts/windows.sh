#!/usr/bin/env bash
# Makes Mercavela for Windows x86-64 on this Debian machine: Qt for Windows
# built once from Debian's own Qt source with MinGW-w64 (scripts/windows-qt.sh,
# cached outside the checkout), the game cross-built against it (the windows
# preset), and what a Windows player downloads, into build/windows/: the
# zip mercavela-VERSION-windows-x86_64.zip, which runs where it is unpacked,
# and the installer mercavela-VERSION-windows-x86_64.exe (per user, no
# administrator rights).
#
#   bash scripts/windows.sh          the package
#   bash scripts/windows.sh --test   the package, then its tests under Wine
#
# Qt 6.8 is built with Qt 6.8's own host tools (moc, rcc, uic, ...), which
# Debian 13 (trixie) has. On Debian 13 everything runs on the machine itself;
# on Debian 12 it runs inside a minimal Debian 13 root made by debootstrap
# from this machine's own Debian mirror, kept (unmounted) between runs beside
# the Qt cache, with the checkout mounted in it. Needs root (or sudo) for the
# packages and the root.
set -euo pipefail
PATH=$PATH:/usr/sbin:/sbin
cd "$(dirname "$0")/.."
source_dir=$PWD

test_too=
inside=
for arg in "$@"; do
  case "$arg" in
    --test) test_too=1 ;;
    --inside-root) inside=1 ;;
    *)
      echo "usage: bash scripts/windows.sh [--test]" >&2
      exit 2
      ;;
  esac
done

fail() {
  echo "windows: FAIL: $*" >&2
  exit 1
}
started=$(date +%s)
phase_start=$started
phase() {
  local now
  now=$(date +%s)
  echo "windows: $1 took $((now - phase_start)) s"
  phase_start=$now
}

cache=${MERCAVELA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mercavela}
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")

# ---------------------------------------------------------------------------
# On Debian 12: the same command inside a Debian 13 root.

if [ -z "$inside" ] && [ "$release" = bookworm ]; then
  . scripts/debian-sources.sh
  bash scripts/install-deps.sh --windows-root
  [ "$(id -u)" -eq 0 ] || exec sudo -E bash "$0" "$@"

  root=$cache/windows-root/trixie
  mkdir -p "$root"
  mounts_under_root() {
    awk -v prefix="$root/" 'index($5, prefix) == 1 { print $5 }' /proc/self/mountinfo | sort -r
  }
  # Ends every process whose root is the root (a Wine server left behind
  # would keep its mounts busy), then unmounts all that was mounted in it.
  end_processes_in_root() {
    local signal=$1 link pid
    for link in /proc/[0-9]*/root; do
      pid=${link#/proc/}
      pid=${pid%/root}
      case "$(readlink "$link" 2>/dev/null)" in
        "$root" | "$root"/*) kill "-$signal" "$pid" 2>/dev/null || true ;;
      esac
    done
  }
  unmount_root() {
    local mount
    end_processes_in_root TERM
    sleep 1
    end_processes_in_root KILL
    for mount in $(mounts_under_root); do
      umount -R "$mount" 2>/dev/null || umount -R -l "$mount" 2>/dev/null || true
    done
    [ -z "$(mounts_under_root)" ]
  }
  child=
  cleanup() {
    local status=$?
    trap - EXIT INT TERM HUP
    [ -z "$child" ] || kill "$child" 2>/dev/null || true
    unmount_root || {
      echo "windows: still mounted under $root: $(mounts_under_root)" >&2
      status=1
    }
    exit "$status"
  }
  trap cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  unmount_root || fail "cannot unmount what a killed run left under $root"

  debian_sources "$release" | awk '{ suite = $2; sub("^bookworm", "trixie", suite); print $1, suite }' \
    >"$cache/windows-root/sources"
  mirror=$(awk '$2 == "trixie" { print $1; exit }' "$cache/windows-root/sources")
  [ -n "$mirror" ] || fail "no Debian bookworm source (main) in this machine's apt configuration"
  mirror=${mirror%/}
  eval "$(apt-config shell apt_http_proxy Acquire::http::Proxy apt_https_proxy Acquire::https::Proxy)"
  [ -z "${apt_http_proxy:-}" ] || export http_proxy=$apt_http_proxy
  [ -z "${apt_https_proxy:-}" ] || export https_proxy=$apt_https_proxy

  # The root is made once and kept: a root whose debootstrap did not finish
  # is made anew.
  if [ ! -e "$root/.mercavela-root-complete" ]; then
    rm -rf --one-file-system "$root"
    mkdir -p "$root"
    include=()
    if grep -q '^https://' "$cache/windows-root/sources"; then
      include=(--include=ca-certificates)
    fi
    echo "windows: making a minimal Debian 13 root in $root from $mirror"
    debootstrap --variant=minbase "${include[@]}" trixie "$root" "$mirror" >"$cache/windows-root/debootstrap.log" 2>&1 || {
      tail -n 20 "$cache/windows-root/debootstrap.log"
      fail "debootstrap of trixie failed (log $cache/windows-root/debootstrap.log)"
    }
    awk '{ print "deb " $1 " " $2 " main" }' "$cache/windows-root/sources" >"$root/etc/apt/sources.list"
    echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/mercavela-unsafe-io"
    echo 'man-db man-db/auto-update boolean false' | chroot "$root" debconf-set-selections
    touch "$root/.mercavela-root-complete"
    phase "debootstrap (minbase trixie, $(du -sh --one-file-system "$root" | cut -f1))"
  fi
  rm -f "$root/etc/apt/apt.conf.d/01proxy"
  if [ -n "${apt_http_proxy:-}${apt_https_proxy:-}" ]; then
    apt-config dump Acquire::http::Proxy Acquire::https::Proxy >"$root/etc/apt/apt.conf.d/01proxy"
  fi
  cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount --rbind /dev "$root/dev"
  mount --make-rslave "$root/dev"
  # The checkout, and the Qt cache at the same path as here.
  mkdir -p "$root/src/mercavela" "$cache/qt-windows" "$root$cache/qt-windows"
  mount --bind "$source_dir" "$root/src/mercavela"
  mount --bind "$cache/qt-windows" "$root$cache/qt-windows"

  in_root=(chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
    LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "CI=${CI:-}" "MERCAVELA_CACHE=$cache")
  [ -z "${http_proxy:-}" ] || in_root+=("http_proxy=$http_proxy")
  [ -z "${https_proxy:-}" ] || in_root+=("https_proxy=$https_proxy")
  status=0
  "${in_root[@]}" bash /src/mercavela/scripts/windows.sh --inside-root "$@" &
  child=$!
  wait "$child" || status=$?
  child=
  exit $status
fi

# ---------------------------------------------------------------------------
# Here: Debian 13 (or the root).

case "$release" in
  bookworm) fail "Qt 6.8's host tools are needed: run this on Debian 13, or without --inside-root" ;;
  trixie) ;;
  *) echo "windows: '$release' is neither Debian 12 nor 13; trying as on Debian 13" >&2 ;;
esac
bash scripts/install-deps.sh --windows
phase "install-deps"

. scripts/windows-qt.sh
windows_qt
phase "Qt for Windows ($qt_windows_prefix)"

# The game against it. Its build runs a tool of its own under Wine, and its
# tests run under Wine: in one Wine prefix for the whole run, made in a
# temporary directory and removed at the end.
export MERCAVELA_WINDOWS_QT=$qt_windows_prefix
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/mercavela-wine.XXXXXX")
export WINEPREFIX
end_wine() {
  local status=$?
  trap - EXIT
  WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  exit "$status"
}
trap end_wine EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# The prefix is made once, before the build's tool and the tests would make
# it at the same time.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine wineboot --init >/dev/null 2>&1 || fail "wineboot cannot make a Wine prefix in $WINEPREFIX"
# Without a display, Wine's null graphics driver keeps the windows in memory.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 ||
  fail "cannot choose Wine's null graphics driver"
wineserver -w
phase "Wine prefix"

# Afresh each time: a cache from another Qt for Windows would keep its Qt.
configure=(cmake --preset windows --fresh)
build=(nice -n 19 cmake --build --preset windows -j2)
if [ -n "$test_too" ]; then
  configure+=(-DMERCAVELA_REQUIRE_TEST_TOOLS=ON)
else
  build+=(--target mercavela)
fi
"${configure[@]}"
"${build[@]}"
phase "game build"

rm -f build/windows/mercavela-*-windows-x86_64.zip build/windows/mercavela-*-windows-x86_64.exe
(cd build/windows && cpack -G ZIP)
phase "zip"
(cd build/windows && cpack -G NSIS)
phase "installer"

if [ -n "$test_too" ]; then
  ctest --preset windows
  phase "tests under Wine"
fi
echo "windows: made $(ls build/windows/mercavela-*-windows-x86_64.zip) and $(ls build/windows/mercavela-*-windows-x86_64.exe) ($(($(date +%s) - started)) s in all)"
