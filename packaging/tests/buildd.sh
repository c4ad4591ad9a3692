#!/bin/bash
# The source package built as Debian's build daemons build it: by sbuild, in
# a root of the release (mmdebstrap's buildd variant) that sbuild unpacks
# into a user namespace, brings up to date with apt and gives the
# Build-Depends alone, built by a user who is not root, with the package's
# own tests. A package the build needs but debian/control does not name
# fails the build here. Then, on this machine's own release, a source
# package whose debian/control forgot libgtest-dev, which the tests need,
# must fail to build, naming GoogleTest, rather than pass untested: that is
# debian/control's fault, the same on every release. On the other release
# the build is against that release's Qt and compiler, and its packages are
# that release's, not packaging.build's. (debian-tools.sh says where the
# root comes from, who builds, and when the test skips.)
#
# Usage: buildd.sh [--release RELEASE] PACKAGE_DIR OUT_DIR
# PACKAGE_DIR holds the source package packaging.build made; OUT_DIR gets
# each build's packages and sbuild's log of it (the build with the tests in
# OUT_DIR/with-tests, which packaging.autopkgtest_RELEASE installs).
# shellcheck source-path=SCRIPTDIR source=debian-tools.sh
. "$(dirname "$0")/debian-tools.sh"
started=$(date +%s)
package_in "$(realpath "$1")"
out=$(realpath -m "$2")

step "the build user"
builder_ready
rm -rf "$out"
install -d -o "$builder" -g "$builder" "$out"
step "the tarball (buildd)"
tarball buildd

# Debian's build daemons take the first of a Build-Depend's alternatives
# alone. For Liberation Sans Narrow that is Debian 13's package of its own;
# Debian 12 has the face in fonts-liberation, the second alternative, so a
# build for Debian 12, on either release's machine, resolves alternatives,
# as sbuild may for backports.
alternatives=()
[ "$release" != bookworm ] || alternatives=(--resolve-alternatives)

# build NAME DSC: sbuild builds DSC with its tests into OUT_DIR/NAME, whose
# log is $log; false when the build fails.
build() {
  install -d -o "$builder" -g "$builder" "$out/$1"
  log=$out/$1/mercavela_${version}_$arch.build
  run TERM "$out/$1/sbuild.out" "${as_builder[@]}" sbuild --chroot-mode=unshare \
    --chroot="$tarball" --dist="$release" --build-dir="$out/$1" --jobs=2 --purge=always \
    "${alternatives[@]}" --no-run-lintian --no-run-piuparts --no-run-autopkgtest "$2"
}
# failed_before_build: the build failed before dpkg-buildpackage ran; where
# a download failed, that is a skip.
failed_before_build() {
  local stage
  stage=$(sed -n 's/^Fail-Stage: //p' "$log")
  [ "$stage" != build ] || return 1
  if download_failed "$log"; then
    grep -E "Failed|Couldn't|^Err:|Could not|Unable|timed out" "$log" | head -n 5
    skip "sbuild could not download from the mirror (stage $stage)"
  fi
  tail -n 40 "$log"
  fail "sbuild failed at the stage '$stage', before the build; sbuild's log is $log"
}

# ---------------------------------------------------------------------------
# The build, from the Build-Depends alone.

step "sbuild with the tests"
if ! build with-tests "$dsc"; then
  failed_before_build || true
  tail -n 60 "$log"
  fail "the package does not build from its Build-Depends alone, see above; sbuild's log is $log"
fi
grep -E '^[0-9]+% tests passed' "$log" | sed "s/^/$test_name: /" || fail "the build ran no tests"
built=$out/with-tests/$(basename "$deb")
[ -f "$built" ] || fail "sbuild made no $(basename "$deb")"
# What it was built with, from the versions sbuild's log lists.
versions=$(sed -n 's/^\(Toolchain package versions\|Package versions\): //p' "$log" | tr ' ' '\n')
echo "$test_name: built on $release with $(grep -m 1 '^qt6-base-dev_' <<<"$versions")" \
  "$(grep -m 1 '^g++-[0-9]*_' <<<"$versions")"
# On the other release the packages are built against its libraries, and
# debian/control is the same there: the rest is this release's.
if [ "$release" != "$here" ]; then
  echo "$test_name: $(($(date +%s) - started)) s in all"
  exit 0
fi
if cmp -s "$built" "$deb"; then
  echo "$test_name: $(basename "$deb") is the same to the bit as packaging.build's"
else
  echo "$test_name: $(basename "$deb") differs from packaging.build's: the root's packages are not" \
    "this machine's (their .buildinfo files name them)"
fi

# ---------------------------------------------------------------------------
# A debian/control that forgot a Build-Depend fails the build.

step "the source package without libgtest-dev"
source=$out/without-gtest-source
mkdir "$source"
(cd "$source" && dpkg-source -x "$dsc" "mercavela-$version" &&
  sed -i '/^ libgtest-dev /d' "mercavela-$version/debian/control" &&
  ! grep -q libgtest-dev "mercavela-$version/debian/control" &&
  dpkg-source -b "mercavela-$version") >"$source/dpkg-source.log" 2>&1 || {
  cat "$source/dpkg-source.log"
  fail "cannot make the source package without libgtest-dev in debian/control"
}
step "sbuild without libgtest-dev"
! build without-gtest "$source/mercavela_$version.dsc" ||
  fail "the build passed without libgtest-dev, which the tests need"
failed_before_build || true
grep -q 'GoogleTest (libgtest-dev)' "$log" || {
  tail -n 30 "$log"
  fail "without libgtest-dev the build failed, but not for GoogleTest (see above)"
}
echo "$test_name: without libgtest-dev the build fails: $(grep -m 1 -A 2 'Test tool missing' "$log" | tr -s ' \n' ' ' | sed 's/^ //')"
echo "$test_name: $(($(date +%s) - started)) s in all"
