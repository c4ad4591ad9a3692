# shellcheck shell=sh
# The installer a Windows player runs, under Wine in a prefix of its own
# (made in a temporary directory, removed after): silently, without
# administrator rights, it installs for the user alone into the user's own
# programs folder, with a Start-menu entry and an entry among the installed
# programs; the installed program starts from there and shows its window
# (on a private Xvfb) and ends with exit code 0 when the window is closed;
# the uninstaller then removes everything the installer made.
# Usage: installer.sh CPACK CPACK_CONFIG WINE WINESERVER XVFB XDOTOOL
# (and python3 with the end-to-end harness beside this checkout's tests),
# with Wine's environment in the file MERCAVELA_WINE_ENV names.
set -eu
cpack=$1
config=$2
wine=$3
wineserver=$4
xvfb=$5
xdotool=$6
# shellcheck source-path=SCRIPTDIR source=package.sh
. "$(dirname "$0")/package.sh"
xvfb_pid=
clean_up() {
  WINEPREFIX=$tmp/prefix "$wineserver" -k 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}

make_package "$cpack" "$config" NSIS
installer=$package

export WINEPREFIX="$tmp/prefix"
set -a
# shellcheck source=../../../cmake/wine.env
. "$MERCAVELA_WINE_ENV"
set +a
unset WINEPATH
mkdir -p "$WINEPREFIX"
"$wine" wineboot --init >"$tmp/wineboot.log" 2>&1 || { cat "$tmp/wineboot.log"; fail "wineboot failed"; }
"$wineserver" -w
find "$WINEPREFIX/drive_c" | sort >"$tmp/before"
cp "$WINEPREFIX/user.reg" "$tmp/user.reg.before"

"$wine" "$installer" /S >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; fail "the silent install failed"; }
"$wineserver" -w
programs=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/Programs' -type d | head -n 1)
[ -n "$programs" ] || fail "nothing was installed into the user's programs folder"
installed=$programs/Mercavela
[ -f "$installed/mercavela.exe" ] || fail "mercavela.exe is not in $installed: $(ls "$programs")"
[ -f "$installed/Uninstall.exe" ] || fail "no uninstaller in $installed"
[ -f "$installed/platforms/qwindows.dll" ] || fail "no platforms/qwindows.dll in $installed"
entry=$(find "$WINEPREFIX/drive_c/users" -path '*/Start Menu/Programs/Mercavela/Mercavela.lnk' | head -n 1)
[ -n "$entry" ] || fail "no Start-menu entry Mercavela/Mercavela.lnk for the user"
grep -q 'Uninstall\\\\Mercavela\]' "$WINEPREFIX/user.reg" ||
  fail "no entry among the user's installed programs (HKCU\\...\\Uninstall\\Mercavela)"
if grep -q 'Mercavela' "$WINEPREFIX/system.reg"; then
  fail "the installer wrote to the machine's registry, which needs administrator rights"
fi

# The installed program on a private X display: its window shows, and
# closing it ends the program with exit code 0.
# Xvfb takes a display number no other server has and writes it to fd 3
# once it accepts connections.
"$xvfb" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 50); do
  [ -s "$tmp/display" ] && break
  sleep 0.2
done
[ -s "$tmp/display" ] || { cat "$tmp/xvfb.log"; fail "Xvfb did not start"; }
DISPLAY=:$(head -n 1 "$tmp/display")
export DISPLAY
window=
(cd "$installed" && "$wine" ./mercavela.exe >"$tmp/run.log" 2>&1; echo $? >"$tmp/run.status") &
for _ in $(seq 1 150); do
  window=$("$xdotool" search --onlyvisible --name '^Mercavela$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  [ -e "$tmp/run.status" ] && { cat "$tmp/run.log"; fail "the installed program ended at once (exit $(cat "$tmp/run.status"))"; }
  sleep 0.2
done
[ -n "$window" ] || { cat "$tmp/run.log"; fail "the installed program showed no window titled Mercavela"; }
# Closed the way a window manager's close box does it (the harness's
# WM_DELETE_WINDOW message).
python3 -c "import sys; sys.path.insert(0, sys.argv[1]); from harness.xlib import send_delete_window; \
send_delete_window(int(sys.argv[2]))" "$(dirname "$0")/../../../tests/e2e" "$window" ||
  fail "cannot send the window WM_DELETE_WINDOW"
for _ in $(seq 1 100); do
  [ -e "$tmp/run.status" ] && break
  sleep 0.2
done
[ -e "$tmp/run.status" ] || fail "the program did not end when its window was closed"
[ "$(cat "$tmp/run.status")" = 0 ] || { cat "$tmp/run.log"; fail "the program ended with exit code $(cat "$tmp/run.status")"; }
"$wineserver" -w

# The uninstaller copies itself away and removes everything.
"$wine" "$installed/Uninstall.exe" /S >"$tmp/uninstall.log" 2>&1 || { cat "$tmp/uninstall.log"; fail "the silent uninstall failed"; }
"$wineserver" -w
[ ! -e "$installed" ] || fail "the uninstaller left $(find "$installed" | head -n 5)"
find "$WINEPREFIX/drive_c" | sort >"$tmp/after"
left=$(comm -13 "$tmp/before" "$tmp/after" | grep -i mercavela || true)
[ -z "$left" ] || fail "left behind: $left"
if grep -qi mercavela "$WINEPREFIX/user.reg"; then
  fail "left in the user's registry: $(grep -i mercavela "$WINEPREFIX/user.reg" | head -n 3)"
fi
echo "installed, started, closed and uninstalled $(basename "$installer") ($(($(stat -c %s "$installer") / 1024)) KiB)"
