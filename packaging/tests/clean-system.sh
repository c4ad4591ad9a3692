#!/bin/bash
# The Debian package on a clean system of this machine's own release (Debian
# 12 or 13): a minimal root made by debootstrap (scripts/debian-root.sh) gets
# nothing but the package, installed by apt without Recommends, so its
# Depends alone must bring everything the window needs. The installed program
# then runs on an X server of this test, next to the build's own
# program on the same server: both windows must be pixel for pixel the same,
# fresh and after buying cinnamon with two clicks. Then Debian's autopkgtest
# runs the package's own test (debian/tests) in the root against the same
# package: the installed game played, buying, sailing and closing.
#
# The Debian mirror comes from this machine's apt sources. Where it cannot be
# reached the test is skipped (exit 77), never passed; where CI=true it fails.
#
# Usage: clean-system.sh PACKAGE_DIR MERCAVELA OUT_DIR STORED_WINDOW FORM
# PACKAGE_DIR holds the package packaging.build built; OUT_DIR receives the
# screenshots (PNG) and, on a mismatch, the differences. STORED_WINDOW is the
# build's stored-window.env (the window's place, from window/StoredWindow.h)
# and FORM the window's layout (window/TForm1.ui): the clicks are worked out
# from them.
set -euo pipefail
PATH=$PATH:/usr/sbin:/sbin

started=$(date +%s)
# shellcheck source-path=SCRIPTDIR source=files.sh
. "$(dirname "$0")/files.sh"
# shellcheck source-path=SCRIPTDIR source=../../scripts/debian-root.sh
. "$(dirname "$0")/../../scripts/debian-root.sh"
package_in "$1"
build_program=$2
out=$3
stored_window=$4
form=$5
[ "$(id -u)" -eq 0 ] || skip "needs root for debootstrap, mount and chroot"
for tool in Xvfb xdotool import compare convert autopkgtest; do
  command -v "$tool" >/dev/null || fail "$tool not found: run scripts/install-deps.sh"
done
[ -x "$build_program" ] || fail "the build's program $build_program is missing"

# A minimal root of this release with nothing but the package. The root, its
# mounts and every program this test starts go on every way out, and with
# them its scratch directory $work.
debian_root_of_this_machine clean-system
cp "$deb" "$root/tmp/"
debian_root_mount proc

fetch 120 "$work/update.log" "apt-get update" "${in_root[@]}" apt-get update
phase "apt-get update"
fetch 300 "$work/install.log" "apt-get install" \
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

debian_root_bind /tmp/.X11-unix

# The window's layout, read where it is written: its place on the screen and
# the rectangles of the market list, the buy button and the hold list.
# shellcheck source=/dev/null
. "$stored_window"
# control_rect NAME: "X Y WIDTH HEIGHT" of the control NAME in the window.
control_rect() {
  python3 - "$form" "$1" <<'EOF'
import sys
import xml.etree.ElementTree as ET
for widget in ET.parse(sys.argv[1]).iter("widget"):
    if widget.get("name") == sys.argv[2]:
        rect = widget.find("property[@name='geometry']/rect")
        print(*(rect.find(side).text for side in ("x", "y", "width", "height")))
EOF
}
read -r market_x market_y _ _ <<<"$(control_rect ListBox1)"
read -r buy_x buy_y buy_width buy_height <<<"$(control_rect Button1)"
read -r hold_x hold_y hold_width hold_height <<<"$(control_rect ListBox2)"
if [ -z "${MERCAVELA_WINDOW_HEIGHT:-}" ] || [ -z "${market_y:-}" ] || [ -z "${buy_height:-}" ] ||
  [ -z "${hold_height:-}" ]; then
  fail "cannot read the window's layout from $stored_window and $form"
fi
window_x=$MERCAVELA_WINDOW_X
window_y=$MERCAVELA_WINDOW_Y
# Cinnamon is the fifth row of the market list, whose rows are 18 pixels high.
cinnamon=($((market_x + 40)) $((market_y + 4 * 18 + 10)))
buy=($((buy_x + buy_width / 2)) $((buy_y + buy_height / 2)))
hold_region=${hold_width}x${hold_height}+${hold_x}+${hold_y}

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
    *"X=$window_x Y=$window_y WIDTH=$MERCAVELA_WINDOW_WIDTH HEIGHT=$MERCAVELA_WINDOW_HEIGHT "*) ;;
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
run 600 "$work/autopkgtest.log" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  ${http_proxy:+http_proxy=$http_proxy} ${https_proxy:+https_proxy=$https_proxy} \
  autopkgtest "$deb" "$dsc" -- chroot "$root" || status=$?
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
