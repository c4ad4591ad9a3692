# The package dpkg-buildpackage built: a game with the Depends dpkg-shlibdeps
# worked out plus the fonts the window is drawn with, which recommends Qt's
# Wayland plugin, holds exactly the installed files under /usr, owned by
# root, with Debian's changelog and machine-readable copyright, and whose
# debug symbols are in its -dbgsym package. The dates the package shows are
# its changelog's.
# Usage: deb.sh PACKAGE_DIR
set -eu
. "$(dirname "$0")/files.sh"
package_in "$1"

make_tmp

field() { dpkg-deb -f "$deb" "$1"; }
source_field() { sed -n "s/^$1: //p" "$dsc"; }
[ "$(field Package)" = mercavela ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the source's is $version"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(source_field Format)" = "3.0 (native)" ] || fail "source format is '$(source_field Format)'"
# has_package LIST PACKAGE: LIST (a Depends-style field) names PACKAGE, with
# or without a version.
has_package() {
  echo ", $1," | grep -qE "[ ,]$2( \([^)]*\))?,"
}
depends=$(field Depends)
# The libraries come from dpkg-shlibdeps; the window's fonts have to be named.
for package in libqt6widgets6 libc6 fonts-liberation; do
  has_package "$depends" "$package" || fail "Depends lacks $package: $depends"
done
# Liberation Sans Narrow: its own package from Debian 13 on, part of
# fonts-liberation before.
narrow="fonts-liberation-sans-narrow | fonts-liberation (<< 1:1.07.6-1~)"
case ", $depends," in
  *", $narrow,"*) ;;
  *) fail "Depends lacks '$narrow': $depends" ;;
esac
recommends=$(field Recommends)
[ "$recommends" = qt6-wayland ] || fail "Recommends is '$recommends', not qt6-wayland"

dpkg-deb -x "$deb" "$tmp/root"
check_tree "$tmp/root/usr" /usr

# Nothing but the expected files, so a stray install() elsewhere in the
# project (a test, a static library, headers) does not end up in the package.
(cd "$tmp/root" && find . -type f | sed 's|^\./usr/||' | sort) >"$tmp/packaged"
echo "$packaged_files" | sort >"$tmp/expected"
diff -u "$tmp/expected" "$tmp/packaged" >&2 || fail "package contents differ from the expected files"

dpkg-deb -c "$deb" >"$tmp/listing"
if grep -v ' root/root ' "$tmp/listing" >&2; then
  fail "files above are not owned by root"
fi
grep -qE '^-rwxr-xr-x .* \./usr/games/mercavela$' "$tmp/listing" ||
  fail "usr/games/mercavela is not mode 755: $(grep usr/games/mercavela "$tmp/listing")"

# The changelog is debian/changelog, whose latest entry is this version; the
# copyright is debian/copyright, in Debian's machine-readable format.
doc=$tmp/root/usr/share/doc/mercavela
entry=$(gzip -dc "$doc/changelog.gz" | head -n 1)
case "$entry" in
  "mercavela ($version) "*) ;;
  *) fail "the changelog's latest entry is not for mercavela $version: $entry" ;;
esac
head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable: $(head -n 1 "$doc/copyright")"

# The manual page and the metainfo's newest release carry the date of the
# changelog's latest entry, which SOURCE_DATE_EPOCH is taken from; the
# metainfo's release is this version.
gzip -dc "$doc/changelog.gz" >"$tmp/changelog"
date=$(date -u -d "$(dpkg-parsechangelog -l "$tmp/changelog" -S Date)" +%F)
manual_date=$(gzip -dc "$tmp/root/usr/share/man/man6/mercavela.6.gz" | sed -n 's/^\.TH [^ ]* [^ ]* \([^ ]*\) .*/\1/p')
[ "$manual_date" = "$date" ] || fail "the manual page is dated '$manual_date', the changelog $date"
release=$(grep -m 1 '<release ' "$tmp/root/usr/share/metainfo/$app_id.metainfo.xml")
case "$release" in
  *"version=\"$version\" date=\"$date\""*) ;;
  *) fail "the metainfo's newest release is not $version of $date: $release" ;;
esac

# The debug symbols: mercavela-dbgsym holds them under the program's build id.
[ "$(dpkg-deb -f "$dbgsym" Package)" = mercavela-dbgsym ] || fail "$(basename "$dbgsym") is not mercavela-dbgsym"
build_id=$(LC_ALL=C readelf -n "$tmp/root/usr/games/mercavela" | sed -n 's/^ *Build ID: //p')
[ -n "$build_id" ] || fail "the program has no build id"
dpkg-deb -x "$dbgsym" "$tmp/dbgsym"
debug=$tmp/dbgsym/usr/lib/debug/.build-id/$(echo "$build_id" | cut -c1-2)/$(echo "$build_id" | cut -c3-).debug
[ -f "$debug" ] || fail "mercavela-dbgsym has no symbols for build id $build_id"
file -b "$debug" | grep -q 'with debug_info' || fail "$debug has no debug information: $(file -b "$debug")"

echo "deb: $(basename "$deb") depends on: $depends; recommends: $recommends; symbols in $(basename "$dbgsym")"
