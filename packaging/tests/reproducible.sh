# The package builds bit for bit the same. The source package that
# packaging.build built from is built once more, with everything that
# Debian's reproducible builds vary changed: another user (nobody) and home,
# another build path of another length, a clock 398 days ahead (faketime),
# the time zone UTC+14, an Estonian locale (another sort order) and
# language, umask 002, another host and domain name, another kernel version
# and no address randomisation, one job instead of two, and another PATH.
# Both builds' packages (the program and its debug symbols) must be the
# same to the bit; on a difference diffoscope says where. Nothing in them may
# be dated after the changelog's latest entry (SOURCE_DATE_EPOCH).
#
# This is the pair of builds Debian's reprotest makes. reprotest itself runs
# here as root, but its change of user goes through "sudo -h localhost",
# which Debian's sudo refuses, so the pair is made here directly.
# Usage: reproducible.sh PACKAGE_DIR
set -eu
PATH=$PATH:/usr/sbin:/sbin
. "$(dirname "$0")/files.sh"
package_in "$1"

[ "$(id -u)" -eq 0 ] || skip "needs root to build as another user on another host name"
for tool in faketime diffoscope setpriv unshare setarch; do
  command -v "$tool" >/dev/null || fail "$tool not found: run scripts/install-deps.sh"
done
locale -a | grep -qx 'et_EE.utf8' || fail "the et_EE.UTF-8 locale is missing: run scripts/install-deps.sh (locales-all)"

started=$(date +%s)
make_tmp
chmod 755 "$tmp"
# The source package, and a build path that shares nothing with the first.
other=$tmp/second/build/path/of/another/length
mkdir -p "$other"
cp "$dsc" "$(dirname "$dsc")/mercavela_$version.tar."* "$other/"
chown -R nobody:nogroup "$tmp/second"

# The second build: the same steps as the first (build_package) with the
# variations above. unshare gives it a host name of its own; setpriv then
# drops to nobody.
status=0
unshare --uts sh -c '
  hostname mercavela-second-build && domainname mercavela-second-domain &&
  exec "$@"' sh \
  setarch "$(uname -m)" --uname-2.6 -R \
  setpriv --reuid=nobody --regid=nogroup --clear-groups \
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin:/nonexistent/second-build/bin \
    HOME=/nonexistent/second-build USER=nobody LOGNAME=nobody \
    TZ=GMT-14 LANG=et_EE.UTF-8 LC_ALL=et_EE.UTF-8 LANGUAGE=et_EE:fr \
    DEB_BUILD_OPTIONS="nocheck parallel=1" \
  faketime -f +398d \
  sh -ec '
    umask 002
    cd "$1"
    dpkg-source -x "mercavela_$2.dsc" "mercavela-$2"
    cd "mercavela-$2"
    nice -n 10 dpkg-buildpackage -us -uc -b' sh "$other" "$version" >"$tmp/second.log" 2>&1 ||
  status=$?
if [ $status -ne 0 ]; then
  tail -n 60 "$tmp/second.log"
  fail "the second build failed (exit $status), see above"
fi
echo "reproducible: second build took $(($(date +%s) - started)) s"

# The same bits, or diffoscope's report of what differs.
different=
for first in "$deb" "$dbgsym"; do
  second=$other/$(basename "$first")
  [ -f "$second" ] || fail "the second build made no $(basename "$first")"
  if ! cmp -s "$first" "$second"; then
    different="$different $(basename "$first")"
    diffoscope --text - --exclude-directory-metadata=no "$first" "$second" >&2 || true
  fi
done
[ -z "$different" ] || fail "the second build's$different differ from the first's (diffoscope above)"

# Nothing dated after SOURCE_DATE_EPOCH: no time of either build.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/mercavela/changelog.gz | gzip -dc >"$tmp/changelog"
epoch=$(dpkg-parsechangelog -l "$tmp/changelog" -S Timestamp)
for package in "$deb" "$dbgsym"; do
  dpkg-deb --fsys-tarfile "$package" | TZ=UTC tar -tv --full-time >"$tmp/listing"
  late=$(awk -v limit="$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')" '($4 " " $5) > limit' "$tmp/listing")
  [ -z "$late" ] || fail "$(basename "$package") has files dated after the changelog's latest entry:
$late"
done

echo "reproducible: $(basename "$deb") and $(basename "$dbgsym") the same to the bit" \
  "($(sha256sum "$deb" | cut -c1-16)...), in $(($(date +%s) - started)) s"
