#!/bin/bash
# The Debian package on a clean system of this machine's own release (Debian
# 12 or 13): a minimal root made by debootstrap gets nothing but the package,
# installed by apt without Recommends, so its Depends alone must bring
# everything the window needs. The installed
# program then runs on an X server of this test, next to the build's own
# program on the same server: both windows must be pixel for pixel the same,
# fresh and after buying cinnamon with two clicks. Then Debian's autopkgtest
# runs the package's own test (debian/tests) in the root against the same
# package: the installed game played, buying, sailing and closing.
#
# The Debian mirror comes from this machine's apt sources. Where it cannot be
# reached the test is skipped (exit 77), never passed; where CI=true it fails.
#
# Usage: clean-system.sh PACKAGE_DIR MERCAVELA OUT_DIR
# PACKAGE_DIR holds the package packaging.build built; OUT_DIR receives the
# screenshots (PNG) and, on a mismatch, the differences.
set -euo pipefail
PATH=$PATH:/usr/sbin:/sbin
. "$(dirname "$0")/files.sh"

package_in "$1"
build_program=$2
out=$3

skip_code=77
started=$(date +%s)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Where CI=true nothing may be skipped: a skip fails there.
skip() {
  if [ "${CI:-}" = true ]; then
    fail "(CI=true, so no skip) $*"
  fi
  echo "SKIP: $*"
  exit $skip_code
}
# phase NAME: prints how long the phase before it took.
phase_start=$started
phase() {
  local now
  now=$(date +%s)
  echo "clean-system: $1 took $((now - phase_start)) s"
  phase_start=$now
}

[ "$(id -u)" -eq 0 ] || skip "needs root for debootstrap, mount and chroot"
for tool in debootstrap wget chroot mount umount Xvfb xdotool import compare convert timeout autopkgtest; do
  command -v "$tool" >/dev/null || fail "$tool not found: run scripts/install-deps.sh"
done
[ -x "$build_program" ] || fail "the build's program $build_program is missing"

# ---------------------------------------------------------------------------
# Clean-up: programs, X server, every mount under the root, then the root.

work=$(mktemp -d -p "${TMPDIR:-/var/tmp}" mercavela-clean-system.XXXXXX)
root=$work/root
pids=()

mounts_under_root() {
  awk -v prefix="$root/" 'index($5, prefix) == 1 { print $5 }' /proc/self/mountinfo | sort -r
}

cleanup() {
  local status=$? pid mount left
  trap - EXIT INT TERM HUP
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  # Deepest first; what stays busy goes lazily.
  for mount in $(mounts_under_root); do
    umount -R "$mount" 2>/dev/null || umount -R -l "$mount" 2>/dev/null || true
  done
  left=$(mounts_under_root)
  if [ -n "$left" ]; then
    echo "clean-system: still mounted, $work left in place: $left" >&2
    exit 1
  fi
  rm -rf --one-file-system "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# start COMMAND...: runs COMMAND in the background, its pid in started_pid.
# Until finish has waited for it, the clean-up ends it. Long steps run this
# way because a signal interrupts bash's wait at once, but would only be
# handled after a command in the foreground ends.
start() {
  "$@" &
  started_pid=$!
  pids+=("$started_pid")
}
# finish PID: waits for PID and returns its exit status.
finish() {
  local status=0 keep=() pid
  wait "$1" || status=$?
  for pid in "${pids[@]}"; do
    [ "$pid" = "$1" ] || keep+=("$pid")
  done
  pids=("${keep[@]}")
  return $status
}

# ---------------------------------------------------------------------------
# The Debian mirror of this machine: "URI SUITE" for each suite of its own
# release (say trixie, trixie-updates, trixie-security) with the main component.

. "$(dirname "$0")/../../scripts/debian-sources.sh"
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$release" ] || fail "this machine's Debian release has no code name in /etc/os-release"

debian_sources "$release" >"$work/sources"
mirror=$(awk -v r="$release" '$2 == r { print $1; exit }' "$work/sources")
[ -n "$mirror" ] || skip "no Debian $release source (main) in this machine's apt configuration"
mirror=${mirror%/}
echo "clean-system: mirror $mirror"

# Through the same proxy as this machine's apt, if it has one.
eval "$(apt-config shell apt_http_proxy Acquire::http::Proxy apt_https_proxy Acquire::https::Proxy)"
[ -z "${apt_http_proxy:-}" ] || export http_proxy=$apt_http_proxy
[ -z "${apt_https_proxy:-}" ] || export https_proxy=$apt_https_proxy

# Reachable at all? Without this an offline machine would wait for wget's
# and apt's long retries before skipping.
start wget -q -T 20 -t 2 -O "$work/Release" "$mirror/dists/$release/Release"
finish "$started_pid" ||
  skip "cannot reach the Debian mirror $mirror"
grep -q '^Origin: Debian$' "$work/Release" || fail "$mirror/dists/$release/Release is not Debian's"

# download_failed LOG: the log shows a download that did not happen.
download_failed() {
  grep -qE "Failed getting release|Couldn't download|Failed to fetch|^Err:|Could not resolve|Temporary failure resolving|Could not connect|Unable to connect|Connection timed out|Connection failed" "$1"
}
# step SECONDS LOG WHAT COMMAND...: runs a download step; a mirror that cannot
# be reached or does not answer in time skips the test, anything else fails.
step() {
  local limit=$1 log=$2 what=$3 status=0
  shift 3
  start timeout -k 10 "$limit" "$@" >"$log" 2>&1
  finish "$started_pid" || status=$?
  [ $status -eq 0 ] && return 0
  if [ $status -eq 124 ] || [ $status -eq 137 ]; then
    tail -n 20 "$log"
    skip "$what did not finish within $limit s: the mirror is too slow or unreachable"
  fi
  if download_failed "$log"; then
    grep -E "Failed|Couldn't|^Err:|Could not|Unable|timed out" "$log" | head -n 5
    skip "$what could not download from the mirror"
  fi
  tail -n 40 "$log"
  fail "$what failed (exit $status), see above"
}

# ---------------------------------------------------------------------------
# A minimal root of this release with nothing but the package.

include=()
if grep -q '^https://' "$work/sources"; then
  include=(--include=ca-certificates)  # apt inside the root fetches over https
fi
step 300 "$work/debootstrap.log" debootstrap \
  debootstrap --variant=minbase "${include[@]}" "$release" "$root" "$mirror"
phase "debootstrap (minbase $release, $(du -sh --one-file-system "$root" | cut -f1))"

# The root's apt reads the same suites as this machine.
awk '{ print "deb " $1 " " $2 " main" }' "$work/sources" >"$root/etc/apt/sources.list"
if [ -n "${apt_http_proxy:-}${apt_https_proxy:-}" ]; then
  apt-config dump Acquire::http::Proxy Acquire::https::Proxy >"$root/etc/apt/apt.conf.d/01proxy"
fi
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
cp "$deb" "$root/tmp/"
mount -t proc proc "$root/proc"

# A command in the root, with a clean environment.
in_root=(chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
  LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive)
[ -z "${http_proxy:-}" ] || in_root+=("http_proxy=$http_proxy")
[ -z "${https_proxy:-}" ] || in_root+=("https_proxy=$https_proxy")

step 120 "$work/update.log" "apt-get update" "${in_root[@]}" apt-get update
phase "apt-get update"
step 300 "$work/install.log" "apt-get install" \
  "${in_root[@]}" apt-get install -y --no-install-recommends "/tmp/$(basename "$deb")"
phase "apt-get install"
grep -E 'newly installed|^Need to get|^After this operation' "$work/install.log" |
  sed 's/^/clean-system: /'
echo "clean-system: root after the install: $(du -sh --one-file-system "$root" | cut -f1)"

status=$("${in_root[@]}" dpkg-query -W -f='${Status}' mercavela) || true
[ "$status" = "install ok installed" ] || fail "mercavela is not installed in the root ($status)"
# Recommends are not installed here, but each must be a package of the mirror.
recommends=$(dpkg-deb -f "$deb" Recommends | tr ',' '\n' | sed 's/(.*//; s/|.*//; s/ //g')
for package in $recommends; do
  policy=$("${in_root[@]}" apt-cache policy "$package")
  echo "$policy" | grep -q 'Candidate: [0-9]' ||
    fail "the package recommends $package, which $release does not have"
done

# ---------------------------------------------------------------------------
# Both programs on one X server of this test.

start Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
  3>"$work/display" 2>"$work/xvfb.log"
for _ in $(seq 200); do
  grep -q . "$work/display" && break
  sleep 0.1
done
display=$(head -n 1 "$work/display")
[ -n "$display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=:$display

mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
mount --make-private "$root/tmp/.X11-unix"

# Window layout: the window at 404,121 on the screen, 559x335; the market
# list at 8,39 in it with rows of 18 pixels (cinnamon is the fifth), the buy
# button at 199,96, 121x32.
window_x=404
window_y=121
cinnamon=(48 121)
buy=(259 112)
hold_region=152x143+328+39

# settled_grab WINDOW FILE: the window's pixels once two grabs in a row agree.
settled_grab() {
  local previous=$work/previous.ppm
  rm -f "$previous"
  for _ in $(seq 100); do
    import -window "$1" -depth 8 "ppm:$2"
    if [ -f "$previous" ] && cmp -s "$previous" "$2"; then
      return 0
    fi
    cp "$2" "$previous"
    sleep 0.2
  done
  fail "the window kept changing"
}

# play NAME COMMAND...: starts the program, grabs its fresh window, buys
# cinnamon with two clicks, grabs it again and ends it.
play() {
  local name=$1 pid window geometry
  shift
  # No --sync here: xdotool waits 15 s when the pointer is already there.
  xdotool mousemove 1000 750
  start "$@" 2>"$work/$name.err"
  pid=$started_pid
  window=
  for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || { cat "$work/$name.err"; fail "$name: the program ended"; }
    window=$(xdotool search --onlyvisible --pid "$pid" --name '^Mercavela$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { cat "$work/$name.err"; fail "$name: no window within 20 s"; }
  geometry=$(xdotool getwindowgeometry --shell "$window" | tr '\n' ' ')
  case "$geometry" in
    *"X=$window_x Y=$window_y WIDTH=559 HEIGHT=335 "*) ;;
    *) fail "$name: window geometry is $geometry" ;;
  esac
  settled_grab "$window" "$work/$name-fresh.ppm"

  xdotool mousemove --sync $((window_x + cinnamon[0])) $((window_y + cinnamon[1])) click 1
  xdotool mousemove --sync $((window_x + buy[0])) $((window_y + buy[1])) click 1
  # The pointer leaves, so the button shows no hover look.
  xdotool mousemove --sync 1000 750
  settled_grab "$window" "$work/$name-bought.ppm"

  kill "$pid"
  finish "$pid" || true
  for state in fresh bought; do
    convert "$work/$name-$state.ppm" -strip "png:$out/$name-$state.png"
  done
}

mkdir -p "$out"
rm -f "$out"/*.png
mkdir -m 700 "$work/runtime" "$root/tmp/runtime"
mkdir "$work/home"
play build env -i PATH=/usr/bin:/bin HOME="$work/home" LANG=C.UTF-8 DISPLAY="$DISPLAY" \
  XDG_RUNTIME_DIR="$work/runtime" "$build_program"
play installed chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 \
  DISPLAY="$DISPLAY" XDG_RUNTIME_DIR=/tmp/runtime /usr/games/mercavela
phase "both windows"

# differing_pixels A B [CROP]
differing_pixels() {
  compare -metric AE ${3:+-extract "$3"} "$1" "$2" null: 2>&1 || true
}
for state in fresh bought; do
  n=$(differing_pixels "$work/build-$state.ppm" "$work/installed-$state.ppm")
  if [ "$n" != 0 ]; then
    compare "$work/build-$state.ppm" "$work/installed-$state.ppm" "png:$out/difference-$state.png" || true
    fail "$state window: $n pixels of the installed program differ from the build's (see $out)"
  fi
done
# The clicks bought something: the hold no longer looks fresh.
n=$(differing_pixels "$work/installed-fresh.ppm" "$work/installed-bought.ppm" "$hold_region")
[ "$n" != 0 ] || fail "the hold looks the same after the purchase: the clicks missed"

echo "clean-system: installed window identical to the build's, fresh and after buying (hold: $n pixels changed)"

# ---------------------------------------------------------------------------
# Debian's autopkgtest on the same root: it installs the package with the
# test's Depends (debian/tests/control) and runs the test, which plays the
# installed game on an X server of its own inside the root. The root's
# /tmp/.X11-unix is its own again, so that server's display cannot meet
# this test's.

umount "$root/tmp/.X11-unix"
status=0
start timeout -k 10 600 env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  ${http_proxy:+http_proxy=$http_proxy} ${https_proxy:+https_proxy=$https_proxy} \
  autopkgtest "$deb" "$dsc" -- chroot "$root" >"$work/autopkgtest.log" 2>&1
finish "$started_pid" || status=$?
phase "autopkgtest"
if [ $status -ne 0 ]; then
  if download_failed "$work/autopkgtest.log"; then
    grep -E "Failed|Couldn't|^Err:|Could not|Unable|timed out" "$work/autopkgtest.log" | head -n 5
    skip "autopkgtest could not download the test's Depends from the mirror"
  fi
  tail -n 60 "$work/autopkgtest.log"
  fail "autopkgtest failed (exit $status: 2 a test skipped, 4 a test failed, 8 no test," \
    "12 an error, 16 the root failed, 124 out of time), see above"
fi
sed -n '/@@@@ summary/,/Binaries: resetting/p' "$work/autopkgtest.log" | grep -vE '@@@@|Binaries:' |
  sed 's/^/clean-system: autopkgtest: /'
echo "clean-system: $(($(date +%s) - started)) s in all"
