#!/bin/bash
# The source package built as Debian's build daemons build it: in a fresh
# minimal root of this machine's own release (Debian 12 or 13, debootstrap
# from the mirror of its apt sources) that has build-essential and what
# apt-get build-dep brings for the Build-Depends of debian/control, nothing
# else, by a user who is not root, with the package's own tests. A package
# the build needs but debian/control does not name fails the build here.
# Then the other way round: with libgtest-dev, which the Build-Depends name
# for the tests, taken out of the root, the same build must fail rather
# than pass without its tests.
#
# The Debian mirror comes from this machine's apt sources. Where it cannot be
# reached the test is skipped (exit 77), never passed; where CI=true it fails.
#
# Usage: buildd.sh PACKAGE_DIR
# PACKAGE_DIR holds the source package packaging.build made.
set -euo pipefail
PATH=$PATH:/usr/sbin:/sbin
# shellcheck source-path=SCRIPTDIR source=files.sh
. "$(dirname "$0")/files.sh"
started=$(date +%s)
# shellcheck source-path=SCRIPTDIR source=../../scripts/debian-root.sh
. "$(dirname "$0")/../../scripts/debian-root.sh"
package_in "$1"
[ "$(id -u)" -eq 0 ] || skip "needs root for debootstrap, mount and chroot"

# A minimal root of this release, with build-essential and the Build-Depends.
# The root, its mounts and every step this test starts go on every way out,
# and with them its scratch directory $work.
debian_root_of_this_machine buildd
debian_root_mount proc

# The source package where the builder, nobody, can read and write.
mkdir "$root/build"
cp "$dsc" "$(dirname "$dsc")/mercavela_$version.tar."* "$root/build/"
chown -R nobody:nogroup "$root/build"

fetch 120 "$work/update.log" "apt-get update" "${in_root[@]}" apt-get update
phase "apt-get update"
fetch 300 "$work/essential.log" "apt-get install build-essential" \
  "${in_root[@]}" apt-get install -y --no-install-recommends build-essential
phase "build-essential"
fetch 600 "$work/build-dep.log" "apt-get build-dep" \
  "${in_root[@]}" sh -c "cd /build && apt-get build-dep -y --no-install-recommends ./mercavela_$version.dsc"
phase "apt-get build-dep"
grep -E 'newly installed' "$work/essential.log" "$work/build-dep.log" | sed 's/^[^:]*:/buildd: /'

# build DIR [OPTION]: builds the binary packages in the root as nobody, from
# the source package unpacked into /build/DIR, with the tests, on two jobs
# and within 15 minutes; the log is DIR.log here.
build() {
  local status=0
  run 900 "$work/$1.log" "${in_root[@]}" setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env -i PATH=/usr/bin:/bin HOME=/nonexistent LANG=C.UTF-8 DEB_BUILD_OPTIONS=parallel=2 \
    sh -ec 'cd /build && dpkg-source -x "mercavela_$1.dsc" "$2" && cd "$2" &&
      exec nice -n 10 dpkg-buildpackage -us -uc -b $3' sh "$version" "$1" "${2:-}" || status=$?
  return $status
}

# ---------------------------------------------------------------------------
# The build, from the Build-Depends alone.

status=0
build first || status=$?
phase "dpkg-buildpackage with the tests"
if [ $status -ne 0 ]; then
  tail -n 60 "$work/first.log"
  fail "the package does not build from its Build-Depends alone (exit $status), see above"
fi
grep -E '^[0-9]+% tests passed' "$work/first.log" | sed 's/^/buildd: /' ||
  fail "the build ran no tests"
built=$root/build/$(basename "$deb")
[ -f "$built" ] && [ -f "$root/build/$(basename "$dbgsym")" ] ||
  fail "the build made no $(basename "$deb") and $(basename "$dbgsym")"
if cmp -s "$built" "$deb"; then
  echo "buildd: $(basename "$deb") is the same to the bit as packaging.build's"
else
  echo "buildd: $(basename "$deb") differs from packaging.build's: the root's packages are not this" \
    "machine's (gcc $("${in_root[@]}" dpkg-query -W -f='${Version}' gcc) here," \
    "$(dpkg-query -W -f='${Version}' gcc) outside)"
fi

# ---------------------------------------------------------------------------
# Without a Build-Depend the build fails. dpkg-buildpackage -d goes past its
# own check of the Build-Depends, as a debian/control that forgot one would.

fetch 120 "$work/remove.log" "apt-get remove libgtest-dev" \
  "${in_root[@]}" apt-get remove -y libgtest-dev
status=0
build without-gtest -d || status=$?
phase "dpkg-buildpackage without libgtest-dev"
[ $status -ne 0 ] || fail "the build passed without libgtest-dev, a Build-Depend"
grep -q 'GoogleTest (libgtest-dev)' "$work/without-gtest.log" || {
  tail -n 30 "$work/without-gtest.log"
  fail "without libgtest-dev the build failed, but not for GoogleTest (see above)"
}
echo "buildd: without libgtest-dev the build fails: $(grep -m 1 -A 2 'Test tool missing' "$work/without-gtest.log" | tr -s ' \n' ' ')"
echo "buildd: $(($(date +%s) - started)) s in all"
