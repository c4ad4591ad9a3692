#!/bin/bash
# The package installed, removed and purged by piuparts on a minimal root of
# this machine's own release (mmdebstrap's minbase variant), as Debian's
# piuparts.debian.org tests every package: it installs with its Depends
# from the mirror, its maintainer scripts run cleanly, and once it is
# purged nothing of it, its dependencies or their files is left behind.
# piuparts runs as root, in a mount namespace of its own, so that no mount
# of its root outlives it. (debian-tools.sh says where the root comes from
# and when the test skips.)
#
# Usage: piuparts.sh PACKAGE_DIR OUT_DIR
# PACKAGE_DIR holds the package packaging.build built; OUT_DIR gets
# piuparts' log.
# shellcheck source-path=SCRIPTDIR source=debian-tools.sh
. "$(dirname "$0")/debian-tools.sh"
started=$(date +%s)
package_in "$1"
out=$2

step "the build user, whose tarballs piuparts takes"
builder_ready
rm -rf "$out"
mkdir -p "$out"
step "the tarball (minbase)"
tarball minbase

# The root's apt reads the tarball's suites: this release with its updates
# and security suites. piuparts cleans up on SIGINT.
step "piuparts"
status=0
run INT "$out/piuparts.log" unshare --mount piuparts --basetgz="$tarball" \
  --distribution="$release" --keep-sources-list "$deb" || status=$?
if [ $status -ne 0 ]; then
  if download_failed "$out/piuparts.log"; then
    grep -E "Failed|Couldn't|^Err:|Could not|Unable|timed out" "$out/piuparts.log" | head -n 5
    skip "piuparts could not download from the mirror"
  fi
  grep -E -A 30 '(ERROR|FAIL):' "$out/piuparts.log" | head -n 80
  fail "piuparts failed (exit $status), see above; its log is $out/piuparts.log"
fi
sed -En 's/^[0-9.ms]+ (INFO: )?(PASS:|WARN:)/piuparts: \2/p' "$out/piuparts.log"
echo "piuparts: $(($(date +%s) - started)) s in all"
