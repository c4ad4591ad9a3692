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
# on Debian 12 it runs inside a Debian 13 root made by mmdebstrap from this
# machine's own Debian mirror and kept as a tarball beside the Qt cache,
# with the checkout mounted in it. Needs root (or sudo) for the
# packages and the root. Skips (exit 77) only when Debian 12 cannot reach the
# mirror for that root; where CI=true that fails instead.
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
# shellcheck source-path=SCRIPTDIR source=heavy.sh
. scripts/heavy.sh
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")

# ---------------------------------------------------------------------------
# On Debian 12: the same command inside a Debian 13 root, unpacked from its
# cached tarball (scripts/debian-tarball.sh, with the packages of
# install-deps.sh --with-windows, the one the other release's run unpacks
# too) and brought up to date with apt, in a namespace
# of its own (scripts/in-root.sh), with the checkout, the Qt cache and the
# compiler cache at their own paths in it. The unpacked root goes on every
# way out.

if [ -z "$inside" ] && [ "$release" = bookworm ]; then
  [ "$(id -u)" -eq 0 ] || exec sudo -E bash "$0" "$@"
  bash scripts/install-deps.sh --windows-root
  echo "windows: step: Debian 13 root"
  mkdir -p "$cache/qt-windows" "$cache/ccache"
  windows_root_ready() { phase "Debian 13 root"; }
  # shellcheck source-path=SCRIPTDIR source=windows-root.sh
  . scripts/windows-root.sh
  in_windows_root "$source_dir" "$cache/qt-windows" "$cache/ccache" -- \
    bash "$source_dir/scripts/windows.sh" --inside-root "$@"
fi

# ---------------------------------------------------------------------------
# Here: Debian 13 (or the root).

case "$release" in
  bookworm) fail "Qt 6.8's host tools are needed: run this on Debian 13, or without --inside-root" ;;
  trixie) ;;
  *) echo "windows: '$release' is neither Debian 12 nor 13; trying as on Debian 13" >&2 ;;
esac
bash scripts/install-deps.sh --windows
# What the Windows build and its tests cannot do without, looked for before
# Qt's long build rather than after it.
for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres wine wineserver makensis Xvfb xdotool; do
  command -v "$tool" >/dev/null || fail "$tool not found: run scripts/install-deps.sh --windows"
done
phase "install-deps"

# Qt for Windows (built at the lowest priority where it is not in the
# cache), then the game's build in the heavy steps' turn.
. scripts/windows-qt.sh
windows_qt
heavy_begin "the game's build"
phase "Qt for Windows ($qt_windows_prefix)"

# The game against it. Its build runs a tool of its own under Wine, and its
# tests run under Wine: in one Wine prefix for the whole run (and copies of
# it for the tests, below), made in a temporary directory and removed at
# the end.
export MERCAVELA_WINDOWS_QT=$qt_windows_prefix
wine_dir=$(mktemp -d "${TMPDIR:-/tmp}/mercavela-wine.XXXXXX")
WINEPREFIX=$wine_dir/prefix
export WINEPREFIX
wine_slots=()
end_wine() {
  local status=$? prefix
  trap - EXIT
  for prefix in "$WINEPREFIX" "${wine_slots[@]}"; do
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  done
  rm -rf "$wine_dir"
  exit "$status"
}
trap end_wine EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# The prefix is made once, before the build's tool and the tests would make
# it at the same time, with the build's Wine environment.
set -a
# shellcheck source-path=SCRIPTDIR source=../cmake/wine.env
. cmake/wine.env
set +a
wine wineboot --init >/dev/null 2>&1 || fail "wineboot cannot make a Wine prefix in $WINEPREFIX"
# Without a display, Wine's null graphics driver keeps the windows in memory.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 ||
  fail "cannot choose Wine's null graphics driver"
wineserver -w
phase "Wine prefix"

# Afresh each time: a cache from another Qt for Windows would keep its Qt.
# The compiler cache keeps what a build of the same sources compiled.
# shellcheck source-path=SCRIPTDIR source=compiler-cache.sh
. scripts/compiler-cache.sh
compiler_cache "$source_dir"
configure=(cmake --preset windows --fresh)
# The build holds the heavy steps' turn, so it is not niced: a niced holder
# would hold up the steps that wait for the turn. The tests after it run at
# nice 10.
build=(cmake --build --preset windows -j2)
if [ -n "$test_too" ]; then
  configure+=(-DMERCAVELA_REQUIRE_TEST_TOOLS=ON)
else
  build+=(--target mercavela)
fi
"${configure[@]}"
"${build[@]}"
heavy_end
phase "game build"

rm -f build/windows/mercavela-*-windows-x86_64.zip build/windows/mercavela-*-windows-x86_64.exe
if [ -z "$test_too" ]; then
  (cd build/windows && nice -n 10 cpack -G ZIP)
  phase "zip"
  (cd build/windows && nice -n 10 cpack -G NSIS)
  phase "installer"
else
  # The tests make both where cpack does (windows.packages), and check them.
  # They run four at a time (a program under Wine mostly waits on its Wine
  # server: one at a time, two cores sat three quarters idle), each program
  # in the first of four copies of the prefix that no other holds (the
  # build's wine-run.sh, through MERCAVELA_WINE_SLOTS): Wine keeps one
  # clipboard a prefix, and the tests that paste into the quantity box took
  # each other's text in one. Those that show the window on an X server of
  # their own run alone (RUN_SERIAL), in the prefix itself. One Wine server
  # a prefix for all the tests, with Wine's own services up: a test's
  # program then starts at once, where each would otherwise start the server
  # and the services anew (about 1.5 s). The services are started here, so
  # that they hold no test's output open.
  # Copied once the build's own Wine server has written the prefix and ended.
  wineserver -w
  for n in $(seq 4); do
    cp -a "$WINEPREFIX" "$wine_dir/slot$n"
    wine_slots+=("$wine_dir/slot$n")
  done
  for prefix in "$WINEPREFIX" "${wine_slots[@]}"; do
    WINEPREFIX=$prefix wineserver -p
    WINEPREFIX=$prefix wine cmd /c exit </dev/null >/dev/null 2>&1 || fail "cannot run a program under Wine"
  done
  MERCAVELA_WINE_SLOTS=$(IFS=:; echo "${wine_slots[*]}") nice -n 10 ctest --preset windows \
    --parallel ${#wine_slots[@]}
  phase "tests under Wine"
fi
echo "windows: made $(ls build/windows/mercavela-*-windows-x86_64.zip) and $(ls build/windows/mercavela-*-windows-x86_64.exe) ($(($(date +%s) - started)) s in all)"
