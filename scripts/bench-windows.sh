#!/usr/bin/env bash
# Times the Windows build's start-up under Wine, for scripts/bench.sh:
# mercavela.exe against the three start-up baselines built with the same Qt
# for Windows (bench/empty_window.cpp), all from one folder laid out as the
# package is, with Qt's DLLs, plugins and the Liberation faces beside them.
# On a private Xvfb with one Wine prefix and one Wine server for the whole
# run, each round starts every program once through the Linux probe
# (bench/startup_probe.cpp), in an order that rotates: from just before wine
# starts until the program's window is mapped on the X server. The results
# go to OUT/windows.jsonl.
#
#   bash scripts/bench-windows.sh OUT ROUNDS
#
# Wine is not Windows: the figures are the build's start-up under Wine on
# this machine, Wine's own loader and its translation of every call
# included, and the Wine server's work is in no program's processor time.
# Needs the Windows build made by scripts/windows.sh (build/windows) and the
# probe built by scripts/bench.sh (build/default). On Debian 12 it runs in a
# Debian 13 root, as scripts/windows.sh does (scripts/windows-root.sh): the
# same cached tarball, in a namespace of its own, with the checkout at its
# own path; the root goes on every way out. Needs root (or sudo) there.
set -euo pipefail
PATH=$PATH:/usr/sbin:/sbin
cd "$(dirname "$0")/.."
source_dir=$PWD

inside=
if [ "${1:-}" = --inside-root ]; then
  inside=1
  shift
fi
out=${1:?usage: bash scripts/bench-windows.sh OUT ROUNDS}
rounds=${2:?usage: bash scripts/bench-windows.sh OUT ROUNDS}
out=$(realpath "$out")
build=$source_dir/build/windows
probe=$source_dir/build/default/bench/startup_probe

fail() {
  echo "bench-windows: FAIL: $*" >&2
  exit 1
}
[ -f "$build/CMakeCache.txt" ] || fail "no Windows build in $build: run bash scripts/windows.sh"
[ -x "$probe" ] || fail "no probe in $probe: run bash scripts/bench.sh"

cache=${MERCAVELA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mercavela}
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")

# ---------------------------------------------------------------------------
# On Debian 12: the same command inside a Debian 13 root (see
# scripts/windows.sh), which has Qt 6.8's host tools the Windows build was
# configured with, and Wine. The tarball is scripts/windows.sh's own.

if [ -z "$inside" ] && [ "$release" = bookworm ]; then
  [ "$(id -u)" -eq 0 ] || exec sudo -E bash "$0" "$@"
  qt=$(sed -n 's/^CMAKE_PREFIX_PATH:[A-Z]*=//p' "$build/CMakeCache.txt")
  [ -d "$qt" ] || fail "the Windows build's Qt ($qt) is gone: run bash scripts/windows.sh"
  mkdir -p "$out"
  # shellcheck source-path=SCRIPTDIR source=windows-root.sh
  . scripts/windows-root.sh
  in_windows_root "$source_dir" "$qt" "$out" -- \
    bash "$source_dir/scripts/bench-windows.sh" --inside-root "$out" "$rounds"
fi

# ---------------------------------------------------------------------------
# Here: Debian 13 (or the root).

for tool in wine wineserver xvfb-run; do
  command -v "$tool" >/dev/null || fail "$tool not found: run scripts/install-deps.sh --windows"
done
wineserver=$(command -v wineserver)

# The game and the baselines, built against the build's Qt, in one folder as
# the package lays it out.
cmake --build "$build" --target mercavela empty_window text_window fonts_window >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/mercavela-bench-windows.XXXXXX")
end() {
  local status=$?
  trap - EXIT
  [ ! -d "$work/wine" ] || WINEPREFIX=$work/wine "$wineserver" -k 2>/dev/null || true
  rm -rf "$work"
  exit "$status"
}
trap end EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
cmake --install "$build" --prefix "$work/package" >/dev/null
cp "$build"/bin/{empty,text,fonts}_window.exe "$work/package/"

# One prefix and one Wine server for the whole run, with Wine's services up,
# as a Windows desktop has its own all along: a program then starts at once.
set -a
# shellcheck source-path=SCRIPTDIR source=../cmake/wine.env
. cmake/wine.env
set +a
export WINEPREFIX=$work/wine
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash -euo pipefail -c '
  out=$1 rounds=$2 probe=$3 package=$4 wineserver=$5
  wine wineboot --init >/dev/null 2>&1
  "$wineserver" -w
  "$wineserver" -p
  wine cmd /c exit </dev/null >/dev/null 2>&1
  cd "$package"
  programs=(mercavela.exe fonts_window.exe text_window.exe empty_window.exe)
  n=${#programs[@]}
  # What Qt and Wine write to stderr goes to OUT/windows.log.
  start() {
    STARTUP_PROBE_TIMEOUT_S=60 "$probe" wine "$package/${programs[$1]}" 2>>"$out/windows.log"
  }
  : >"$out/windows.log"
  . "$6"
  alternating_rounds "$n" "$rounds" "$out/windows.jsonl"
  # The Wine server and its services end before their X server.
  "$wineserver" -k
  "$wineserver" -w
' bench-windows "$out" "$rounds" "$probe" "$work/package" "$wineserver" \
  "$source_dir/scripts/alternating-rounds.sh"
echo "bench-windows: $rounds rounds under $(wine --version)"
