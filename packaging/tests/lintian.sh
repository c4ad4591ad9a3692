# lintian --pedantic on the Debian package that cpack builds: no error, no
# warning, no info and no pedantic remark.
# Usage: lintian.sh CPACK CPACK_CONFIG LINTIAN
set -eu
. "$(dirname "$0")/files.sh"
cpack=$1
config=$2
lintian=$3

make_tmp

build_deb "$cpack" "$config"

# lintian exits with 1 on errors only; its tags are judged here instead.
# Every error, warning, info and pedantic remark counts: the package has
# none today, and Debian's games team reads them all. Experimental tags are
# not shown. Run as root, lintian says so on stderr, which is no remark on
# the package.
status=0
"$lintian" --pedantic --display-info --tag-display-limit 0 "$deb" >"$tmp/tags" 2>"$tmp/stderr" ||
  status=$?
grep -v 'root privileges' "$tmp/stderr" >&2 || true
[ $status -le 1 ] || fail "lintian itself failed (exit $status)"
if [ -s "$tmp/tags" ]; then
  cat "$tmp/tags" >&2
  fail "lintian --pedantic has the remarks above on $(basename "$deb")"
fi
echo "lintian: $(basename "$deb") has no remark from $("$lintian" --version) --pedantic"
