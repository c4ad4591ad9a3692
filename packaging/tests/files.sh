# Sourced by the packaging tests: what an install puts under its prefix.
app_id=io.github.mercavela.Mercavela
# The icon's sizes: the one list the build takes them from.
icon_sizes=$(grep -E '^[0-9]+$' "$(dirname "$0")/../../app/icons/sizes.txt")

installed_files="games/mercavela
share/applications/$app_id.desktop
share/metainfo/$app_id.metainfo.xml
share/icons/hicolor/scalable/apps/$app_id.svg
share/doc/mercavela/copyright
share/doc/mercavela/changelog.gz
share/man/man6/mercavela.6.gz"
for n in $icon_sizes; do
  installed_files="$installed_files
share/icons/hicolor/${n}x${n}/apps/$app_id.png"
done

# make_tmp: a scratch directory in $tmp, removed when the test ends, also on
# Ctrl-C or SIGTERM.
make_tmp() {
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  trap 'exit 1' HUP INT TERM
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# build_deb CPACK CPACK_CONFIG: builds the Debian package in $tmp/out and
# names it in $deb.
build_deb() {
  "$1" -G DEB --config "$2" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log"; fail "cpack -G DEB failed"; }
  set -- "$tmp"/out/*.deb
  [ $# -eq 1 ] && [ -f "$1" ] || fail "expected one .deb, got: $*"
  deb=$1
}

# check_tree DIR [PREFIX]: every file is there under DIR with the right kind
# of content, and the desktop entry, metainfo and icons name each other
# consistently. PREFIX is the prefix the files were installed for (DIR unless
# they were installed under another root, as in a package).
check_tree() {
  prefix=$1
  installed_prefix=${2:-$1}
  for f in $installed_files; do
    [ -f "$prefix/$f" ] && [ -s "$prefix/$f" ] || fail "$f is missing or empty under $prefix"
  done

  [ -x "$prefix/games/mercavela" ] || fail "games/mercavela is not executable"
  file -b "$prefix/games/mercavela" | grep -q '^ELF .*executable' ||
    fail "games/mercavela is not an ELF executable: $(file -b "$prefix/games/mercavela")"
  gzip -t "$prefix/share/man/man6/mercavela.6.gz" "$prefix/share/doc/mercavela/changelog.gz" ||
    fail "the manual page or the changelog is not gzip data"

  for n in $icon_sizes; do
    png=$prefix/share/icons/hicolor/${n}x${n}/apps/$app_id.png
    file -b "$png" | grep -q "^PNG image data, $n x $n," ||
      fail "${n}x${n} icon is not a $n x $n PNG: $(file -b "$png")"
  done
  grep -q '<svg[^>]*viewBox=' "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg" ||
    fail "scalable icon has no <svg viewBox=...>"

  desktop=$prefix/share/applications/$app_id.desktop
  metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
  grep -qx "Exec=$installed_prefix/games/mercavela" "$desktop" ||
    fail "desktop entry does not start $installed_prefix/games/mercavela: $(grep '^Exec=' "$desktop")"
  grep -qx "Icon=$app_id" "$desktop" || fail "desktop entry does not name the installed icon $app_id"
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "metainfo does not launch $app_id.desktop"
  grep -q '<binary>mercavela</binary>' "$metainfo" || fail "metainfo does not provide the mercavela binary"
  grep -q "<id>$app_id</id>" "$metainfo" || fail "metainfo id is not $app_id"
}
