# Sourced by the packaging tests: what an install puts under its prefix, what
# the Debian package holds besides, and the package itself: how it is built
# and where the tests find it.
app_id=io.github.mercavela.Mercavela
# The icon's sizes: the one list the build takes them from.
icon_sizes=$(grep -E '^[0-9]+$' "$(dirname "$0")/../../app/icons/sizes.txt")

installed_files="games/mercavela
share/applications/$app_id.desktop
share/metainfo/$app_id.metainfo.xml
share/icons/hicolor/scalable/apps/$app_id.svg
share/man/man6/mercavela.6.gz"
for n in $icon_sizes; do
  installed_files="$installed_files
share/icons/hicolor/${n}x${n}/apps/$app_id.png"
done
# What Debian's tools add to the installed files (under /usr).
packaged_files="$installed_files
share/doc/mercavela/copyright
share/doc/mercavela/changelog.gz"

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

# skip WHY: reports the test skipped (exit 77). Where CI=true nothing may be
# skipped: it fails there.
skip() {
  [ "${CI:-}" != true ] || fail "(CI=true, so no skip) $*"
  echo "SKIP: $*"
  exit 77
}

# build_package SOURCE_DIR OUT_DIR [VAR=VALUE...]: builds the package the way
# Debian does. dpkg-source makes the source package of SOURCE_DIR in OUT_DIR
# (debian/source/options says what of the tree it leaves out), and
# dpkg-buildpackage builds source and binary packages from its unpacked copy
# in OUT_DIR/mercavela-VERSION, with nothing of the caller's environment but
# the variables given. DEB_BUILD_OPTIONS=nocheck unless given otherwise: the
# tests the package build runs are the suite's own. The log is
# OUT_DIR/build.log; the unpacked tree is removed afterwards. Run by root,
# the build runs in a PID namespace that ends with the caller: a test that
# is killed (by ctest's time limit, or by the SIGTERM it gets when ctest is
# killed) takes the whole build with it.
build_package() {
  local source=$1 out=$2 version status=0 contained=()
  shift 2
  [ "$(id -u)" -ne 0 ] || contained=(setpriv --pdeathsig KILL -- unshare --pid --fork --kill-child --mount-proc)
  version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
  mkdir -p "$out"
  (cd "$out" && dpkg-source -b "$source") >"$out/build.log" 2>&1 &&
    (cd "$out" && dpkg-source -x "mercavela_$version.dsc" "mercavela-$version") >>"$out/build.log" 2>&1 ||
    { tail -n 30 "$out/build.log"; fail "dpkg-source could not make the source package of $source"; }
  (cd "$out/mercavela-$version" && umask 022 &&
    exec env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="${HOME:-/root}" LANG=C.UTF-8 \
      DEB_BUILD_OPTIONS="nocheck parallel=2" "$@" \
      "${contained[@]}" dpkg-buildpackage -us -uc) >>"$out/build.log" 2>&1 || status=$?
  rm -rf "${out:?}/mercavela-$version"
  if [ $status -ne 0 ]; then
    tail -n 60 "$out/build.log"
    fail "dpkg-buildpackage failed (exit $status), see above; the whole log is $out/build.log"
  fi
}

# package_in DIR: names the files of the package that build_package left in
# DIR: $version, $arch, $dsc, $deb, $dbgsym, $buildinfo and $changes.
package_in() {
  local dir=$1
  [ -d "$dir" ] || fail "no package in $dir: run the test packaging.build first"
  version=$(sed -n 's/^Version: //p' "$dir"/mercavela_*.dsc 2>/dev/null | head -n 1)
  [ -n "$version" ] || fail "no source package mercavela_*.dsc in $dir"
  arch=$(dpkg --print-architecture)
  dsc=$dir/mercavela_$version.dsc
  deb=$dir/mercavela_${version}_$arch.deb
  dbgsym=$dir/mercavela-dbgsym_${version}_$arch.deb
  buildinfo=$dir/mercavela_${version}_$arch.buildinfo
  changes=$dir/mercavela_${version}_$arch.changes
  for file in "$dsc" "$deb" "$dbgsym" "$buildinfo" "$changes"; do
    [ -f "$file" ] || fail "$file is missing: the package build did not finish"
  done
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
  gzip -t "$prefix/share/man/man6/mercavela.6.gz" || fail "the manual page is not gzip data"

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
