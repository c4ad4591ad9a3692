# lintian --pedantic on everything the package build made: the .changes
# names the source package, the program's package, its debug symbols and the
# .buildinfo. No error, no warning, no info and no pedantic remark, but for
# the one listed below.
# Usage: lintian.sh PACKAGE_DIR LINTIAN
set -eu
. "$(dirname "$0")/files.sh"
package_in "$1"
lintian=$2

make_tmp

# lintian exits with 1 on errors only; its tags are judged here instead.
# Every error, warning, info and pedantic remark counts: Debian's games team
# reads them all. Experimental tags are not shown. Run as root, lintian says
# so on stderr, which is no remark on the package.
status=0
"$lintian" --pedantic --display-info --tag-display-limit 0 "$changes" >"$tmp/tags" 2>"$tmp/stderr" ||
  status=$?
grep -v 'root privileges' "$tmp/stderr" >&2 || true
[ $status -le 1 ] || fail "lintian itself failed (exit $status)"

# The overrides (debian/source/lintian-overrides, which says why each is
# there) are counted in a note, which is no remark. Any other line fails,
# an unused override's included.
grep -vE '^N: [0-9]+ hints? overridden( \([^)]*\))?$' "$tmp/tags" >"$tmp/remarks" || true
if [ -s "$tmp/remarks" ]; then
  cat "$tmp/remarks" >&2
  fail "lintian --pedantic has the remarks above on $(basename "$changes")"
fi
taken=
if [ -s "$tmp/tags" ]; then
  echo "lintian: taken as expected: $(cat "$tmp/tags")"
  taken=" but the one taken above"
fi
echo "lintian: $(basename "$changes") (source, binary, debug symbols, .buildinfo) has no remark$taken" \
  "from $("$lintian" --version) --pedantic"
