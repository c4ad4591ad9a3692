# cpack builds a Debian package whose dependencies dpkg-shlibdeps worked out,
# plus the fonts the window is drawn with, which recommends Qt's Wayland
# plugin, and which holds exactly the installed files under /usr, owned by
# root.
# Usage: deb.sh CPACK CPACK_CONFIG DPKG_DEB
set -eu
. "$(dirname "$0")/files.sh"
cpack=$1
config=$2
dpkg_deb=$3

[ -x "$dpkg_deb" ] || fail "dpkg-deb not found ($dpkg_deb): run scripts/install-deps.sh"

make_tmp

build_deb "$cpack" "$config"
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "mercavela_1.0.0_$arch.deb" ] ||
  fail "package file is named $(basename "$deb"), not mercavela_1.0.0_$arch.deb"

field() { "$dpkg_deb" -f "$deb" "$1"; }
[ "$(field Package)" = mercavela ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = 1.0.0 ] || fail "Version is '$(field Version)'"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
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

"$dpkg_deb" -x "$deb" "$tmp/root"
check_tree "$tmp/root/usr" /usr

# The changelog's latest entry is this version of this package.
entry=$(gzip -dc "$tmp/root/usr/share/doc/mercavela/changelog.gz" | head -n 1)
case "$entry" in
  "mercavela ($(field Version)) "*) ;;
  *) fail "the changelog's latest entry is not for mercavela $(field Version): $entry" ;;
esac

# Nothing but the expected files, so a stray install() elsewhere in the
# project (a test, a static library, headers) does not end up in the package.
(cd "$tmp/root" && find . -type f | sed 's|^\./usr/||' | sort) >"$tmp/packaged"
echo "$installed_files" | sort >"$tmp/expected"
diff -u "$tmp/expected" "$tmp/packaged" >&2 || fail "package contents differ from the expected files"

"$dpkg_deb" -c "$deb" >"$tmp/listing"
if grep -v ' root/root ' "$tmp/listing" >&2; then
  fail "files above are not owned by root"
fi
grep -qE '^-rwxr-xr-x .* \./usr/games/mercavela$' "$tmp/listing" ||
  fail "usr/games/mercavela is not mode 755: $(grep usr/games/mercavela "$tmp/listing")"

echo "deb: $(basename "$deb") depends on: $depends; recommends: $recommends"
