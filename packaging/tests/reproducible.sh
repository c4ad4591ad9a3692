# The package builds bit for bit the same. Debian's reprotest builds the
# source package that packaging.build built from once more, varying what
# Debian's reproducible builds vary, and diffoscope compares that build's
# packages (the program and its debug symbols) with packaging.build's: they
# must be the same to the bit (diffoscope finds no difference only then:
# where it sees none in the contents, it compares the bytes), and on a
# difference its report is shown. Nothing in them may be dated after the
# changelog's latest entry (SOURCE_DATE_EPOCH).
#
# reprotest runs as Debian's Salsa CI runs it: on the .dsc with its Debian
# preset (dpkg-source -x, dpkg-buildpackage -b, artifacts *.*deb), the build
# as another user through sudo (user_group.available) in a host name of its
# own (domain_host.use_sudo), and here with every variation. Salsa CI runs reprotest
# as a user with the sudo rules of --print-sudoers; this test runs as root,
# which sudo lets do it all without rules. Where it differs from that:
# - The first build of the pair is packaging.build's (--control-build), not
#   made again. That build ran as root in the build directory, with two
#   jobs, the machine's clock, host name and kernel, no TZ, LANG=C.UTF-8,
#   umask 022 and HOME=/root (build_package in files.sh). reprotest's build
#   runs as nobody:nogroup, at another path, 398 days ahead (Debian 13's
#   reprotest takes 398 days, Debian 12's 180 to 540 at random: pinned
#   here), with TZ=GMT-14, et_EE.UTF-8 (another sort order), umask 0002,
#   another host and domain name, kernel version (2.6), HOME and PATH, and
#   more variables. Address randomisation is on in both builds, so each
#   lays out its addresses anew.
# - One job: the CPUs reprotest gives a varied build are more than
#   --min-cpus, two here, as many as packaging.build's jobs; so the build
#   gets reprotest's fixed count (-num_cpus, --min-cpus 1), and its jobs
#   follow its CPUs (-J"$(nproc)": dpkg-buildpackage counts the machine's).
# - reprotest before 0.7.30 (Debian 12 has 0.7.23) runs "sudo -h localhost",
#   which sudo refuses even for root ("a remote host may only be specified
#   when listing privileges"); 0.7.30 (Debian 13) runs plain sudo (Debian
#   bug #1108550). reprotest runs here with that change on both releases.
#   sudo's "unable to resolve host" notes are harmless: the varied host
#   name, and in a root the machine's, are not in /etc/hosts.
# - PATH: reprotest adds /i_capture_the_path, but sudo sets its secure_path
#   for the build; that still differs from packaging.build's PATH.
# - File order (disorderfs) is varied only where the user nobody can open
#   /dev/fuse: reprotest mounts disorderfs as the build's user, and in this
#   project's containers /dev/fuse is root's alone.
# Nothing is varied by hand.
#
# reprotest, its build and its mounts live in a PID and mount namespace of
# their own, with all their files (TMPDIR and faketime's) on a tmpfs at
# /dev/shm there: when the test is stopped, the namespace goes, and all of
# it with it.
# Usage: reproducible.sh PACKAGE_DIR
set -eu
PATH=$PATH:/usr/sbin:/sbin
. "$(dirname "$0")/files.sh"
step() { echo "reproducible: step: $*"; }

step tools
package_in "$1"
[ "$(id -u)" -eq 0 ] || skip "needs root to build as another user on another host name"
for tool in reprotest sudo faketime diffoscope disorderfs unshare setpriv; do
  command -v "$tool" >/dev/null || fail "$tool not found: run scripts/install-deps.sh"
done
locale -a | grep -qx 'et_EE.utf8' || fail "the et_EE.UTF-8 locale is missing: run scripts/install-deps.sh (locales-all)"

step prepare
started=$(date +%s)
make_tmp
vary=-num_cpus
if setpriv --reuid=nobody --regid=nogroup --clear-groups test -r /dev/fuse -a -w /dev/fuse; then
  echo "reproducible: file order varied (disorderfs)"
else
  vary=$vary,-fileordering
  echo "reproducible: file order not varied: the user nobody cannot open /dev/fuse here"
fi
runner=
trap '[ -z "$runner" ] || { kill -KILL "$runner"; wait "$runner"; } 2>/dev/null || :; rm -rf "$tmp"' EXIT

step "second build (reprotest) and comparison (diffoscope)"
# The namespace's mounts go nowhere else: unshare cannot make "/" private in
# a chroot (packaging on the other release runs in one), so /proc and /dev,
# which are mount points there too, are made private before mounting on them.
status=0
unshare --mount --propagation unchanged --pid --kill-child sh -ec '
  mount --make-rprivate /proc
  mount --make-rprivate /dev
  mount -t proc proc /proc
  mount -t tmpfs -o mode=1777 reprotest /dev/shm
  mkdir -p /dev/shm/control/source-root
  cp "$1" "$2" /dev/shm/control/source-root/
  shift 2
  exec "$@"' sh "$deb" "$dbgsym" \
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEB_BUILD_OPTIONS=nocheck TMPDIR=/dev/shm \
  python3 -c 'import sys, reprotest, reprotest.build
sys.argv[0] = "reprotest"
reprotest.build.SUDO = ["sudo"]
sys.exit(reprotest.main())' \
  --verbosity=1 --min-cpus 1 --vary="$vary" \
  --vary=user_group.available+=nobody:nogroup,domain_host.use_sudo=1 \
  --vary=time.faketimes+=+398days --append-build-command='-J"$(nproc)"' \
  --control-build /dev/shm/control "$dsc" -- null &
runner=$!
wait "$runner" || status=$?
runner=
case $status in
  0) ;;
  1) fail "reprotest's build differs from packaging.build's (diffoscope above)" ;;
  *) fail "reprotest failed (exit $status), see above" ;;
esac

step dates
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
