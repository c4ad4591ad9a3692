# The installed desktop entry and AppStream metainfo pass their validators,
# and the installed tree as a whole (metainfo, desktop entry, icon) does too.
# Usage: validate.sh CMAKE BUILD_DIR DESKTOP_FILE_VALIDATE APPSTREAMCLI
set -eu
. "$(dirname "$0")/files.sh"
cmake=$1
build=$2
desktop_file_validate=$3
appstreamcli=$4

for tool in "$desktop_file_validate" "$appstreamcli"; do
  [ -x "$tool" ] || fail "validator not found ($tool): run scripts/install-deps.sh"
done

make_tmp

"$cmake" --install "$build" --prefix "$tmp/usr" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; fail "cmake --install failed"; }

# Hints count too: one of them is "no main category", which leaves the game
# in a catch-all corner of the menu.
"$desktop_file_validate" "$tmp/usr/share/applications/$app_id.desktop" >"$tmp/desktop.log" 2>&1 ||
  { cat "$tmp/desktop.log"; fail "desktop-file-validate rejects the desktop entry"; }
[ ! -s "$tmp/desktop.log" ] || { cat "$tmp/desktop.log"; fail "desktop-file-validate has remarks"; }
"$appstreamcli" validate --no-net "$tmp/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "appstreamcli rejects the metainfo"
"$appstreamcli" validate-tree --no-net "$tmp" ||
  fail "appstreamcli rejects the installed tree"

echo "validate: desktop entry, metainfo and installed tree are valid"
