# shellcheck shell=sh
# The installer a Windows player runs, under Wine in a prefix of its own
# (made in a temporary directory, removed after): silently, without
# administrator rights, it installs for the user alone into the user's own
# programs folder, with a Start-menu entry and an entry among the installed
# programs; the installed program, started from there, plays as the
# package's own does (PLAY_TEST, the end-to-end test of the Windows build,
# on a private Xvfb); the uninstaller then removes everything the installer
# made.
# Usage: installer.sh INSTALLER PLAY_TEST
# INSTALLER is the installer windows.packages made. It needs what a
# WineDesktop of the end-to-end harness needs in the
# environment (mercavela_wine_test): Wine's programs in MERCAVELA_WINE and
# MERCAVELA_WINESERVER, the file of Wine's environment in
# MERCAVELA_WINE_ENV, and the window's layout in MERCAVELA_LAYOUT.
set -eu
installer=$1
play_test=$2
wine=$MERCAVELA_WINE
wineserver=$MERCAVELA_WINESERVER
# shellcheck source-path=SCRIPTDIR source=package.sh
. "$(dirname "$0")/package.sh"
clean_up() {
  WINEPREFIX=$tmp/prefix "$wineserver" -k 2>/dev/null || true
}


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

# The installed program in the prefix it was installed into, played on a
# private Xvfb by the end-to-end tests of the Windows build (WineDesktop):
# its window opens at its place, a purchase, a sailing and the error dialog
# change it as they should, and closing it ends it with exit code 0.
MERCAVELA_WINEPREFIX=$WINEPREFIX /usr/bin/python3 "$play_test" "$installed/mercavela.exe" ||
  fail "the installed program does not play as it should"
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
echo "installed, played and uninstalled $(basename "$installer") ($(($(stat -c %s "$installer") / 1024)) KiB)"
