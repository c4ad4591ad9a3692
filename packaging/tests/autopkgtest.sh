#!/bin/bash
# The package installed on a minimal root of the release (mmdebstrap's
# minbase variant), as Debian's CI tests it: autopkgtest in a user namespace
# (autopkgtest-virt-unshare) installs it with the Depends of its tests
# alone, no Recommends, and runs its tests (debian/tests): the installed
# game played on an X server in the root, buying, sailing and closing; and
# its Recommends installed with it. The play test keeps the installed
# window's pixels, fresh and with cinnamon bought with two clicks, and its
# place. The window must be at the stored place with the stored size, and
# the purchase must show in the hold (same_window.py).
#
# On this machine's own release the package is packaging.build's, and the
# same script then plays the build's own program here: both windows must be
# the same to the pixel. On the other release the package is the one sbuild
# built there (packaging.buildd_RELEASE), and its window is drawn by that
# release's Qt in that release's fonts: it is not the build's to the pixel,
# and is checked on its own. (debian-tools.sh says where the root comes
# from, who runs autopkgtest, and when the test skips.)
#
# Usage: autopkgtest.sh PACKAGE_DIR MERCAVELA OUT_DIR STORED_WINDOW FORM
#        autopkgtest.sh --release RELEASE PACKAGE_DIR BUILT_DIR OUT_DIR STORED_WINDOW FORM
# PACKAGE_DIR holds the package packaging.build built, MERCAVELA is the
# build's program. On another release than this machine's, BUILT_DIR holds
# the binary package built for it, which is installed instead. OUT_DIR gets
# autopkgtest's output (installed/, its log and, under artifacts/, the
# installed window's pictures) and the build's window (build/).
# STORED_WINDOW is the build's stored-window.env and FORM the window's
# layout (window/TForm1.ui).
# shellcheck source-path=SCRIPTDIR source=debian-tools.sh
. "$(dirname "$0")/debian-tools.sh"
started=$(date +%s)
package_in "$1"
out=$3
if [ "$release" = "$here" ]; then
  program=$2
  [ -x "$program" ] || fail "the build's program $program is missing"
else
  deb=$2/$(basename "$deb")
  [ -f "$deb" ] || fail "no $deb: run packaging.buildd_$release first"
fi

step "the build user"
builder_ready
rm -rf "$out"
install -d -o "$builder" -g "$builder" "$out/installed" "$out/package"
# autopkgtest links the packages it gets, and the kernel lets a user link
# only files of their own.
install -o "$builder" -g "$builder" -m 644 "$deb" "$dsc" "$(dirname "$dsc")/mercavela_$version.tar."* \
  "$out/package/"
step "the tarball (minbase)"
tarball minbase

step "autopkgtest"
status=0
run TERM "$out/autopkgtest.log" "${as_builder[@]}" autopkgtest --apt-upgrade \
  --output-dir="$out/installed" "$out/package/$(basename "$deb")" "$out/package/$(basename "$dsc")" \
  -- unshare --release "$release" --tarball "$tarball" || status=$?
if [ $status -ne 0 ]; then
  if download_failed "$out/autopkgtest.log"; then
    grep -E "Failed|Couldn't|^Err:|Could not|Unable|timed out" "$out/autopkgtest.log" | head -n 5
    skip "autopkgtest could not download from the mirror"
  fi
  tail -n 60 "$out/autopkgtest.log"
  fail "autopkgtest failed (exit $status: 2 a test skipped, 4 a test failed, 8 no test," \
    "12 an error, 16 the test bed failed, 124 out of time), see above"
fi
sed -n '/@@@@ summary/,$p' "$out/autopkgtest.log" | grep -v '@@@@' | sed "s/^/$test_name: /"

same_build=()
check="the installed window checked"
if [ "$release" = "$here" ]; then
  step "the build's program played by the same test"
  mkdir "$out/build"
  run TERM "$out/build/play.log" env -i PATH=/usr/bin:/bin HOME="$out/build" LANG=C.UTF-8 \
    AUTOPKGTEST_ARTIFACTS="$out/build" python3 "$(dirname "$0")/../../debian/tests/play" "$program" || {
    cat "$out/build/play.log"
    fail "debian/tests/play failed on the build's program, see above"
  }
  same_build=(--same-as "$out/build")
  check="the two windows compared"
fi

step "$check"
python3 "$(dirname "$0")/same_window.py" "${same_build[@]}" "$out/installed/artifacts" "$4" "$5"
echo "$test_name: $(($(date +%s) - started)) s in all"
