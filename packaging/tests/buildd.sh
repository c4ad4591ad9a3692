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
. "$(dirname "$0")/files.sh"

package_in "$1"

skip_code=77
started=$(date +%s)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Where CI=true nothing may be skipped: a skip fails there.
skip() {
  if [ "${CI:-}" = true ]; then
    fail "(CI=true, so no skip) $*"
  fi
  echo "SKIP: $*"
  exit $skip_code
}
# phase NAME: prints how long the phase before it took.
phase_start=$started
phase() {
  local now
  now=$(date +%s)
  echo "buildd: $1 took $((now - phase_start)) s"
  phase_start=$now
}

[ "$(id -u)" -eq 0 ] || skip "needs root for debootstrap, mount and chroot"
for tool in debootstrap wget chroot mount umount timeout; do
  command -v "$tool" >/dev/null || fail "$tool not found: run scripts/install-deps.sh"
done

# ---------------------------------------------------------------------------
# Clean-up: the steps still running, every mount under the root, then the root.

work=$(mktemp -d -p "${TMPDIR:-/var/tmp}" mercavela-buildd.XXXXXX)
root=$work/root
pids=()

mounts_under_root() {
  awk -v prefix="$root/" 'index($5, prefix) == 1 { print $5 }' /proc/self/mountinfo | sort -r
}

cleanup() {
  local status=$? pid mount left
  trap - EXIT INT TERM HUP
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  # Deepest first; what stays busy goes lazily.
  for mount in $(mounts_under_root); do
    umount -R "$mount" 2>/dev/null || umount -R -l "$mount" 2>/dev/null || true
  done
  left=$(mounts_under_root)
  if [ -n "$left" ]; then
    echo "buildd: still mounted, $work left in place: $left" >&2
    exit 1
  fi
  rm -rf --one-file-system "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# start COMMAND...: runs COMMAND in the background, its pid in started_pid.
# Until finish has waited for it, the clean-up ends it. Long steps run this
# way because a signal interrupts bash's wait at once, but would only be
# handled after a command in the foreground ends.
start() {
  "$@" &
  started_pid=$!
  pids+=("$started_pid")
}
# finish PID: waits for PID and returns its exit status.
finish() {
  local status=0 keep=() pid
  wait "$1" || status=$?
  for pid in "${pids[@]}"; do
    [ "$pid" = "$1" ] || keep+=("$pid")
  done
  pids=("${keep[@]}")
  return $status
}

# ---------------------------------------------------------------------------
# The Debian mirror of this machine: "URI SUITE" for each suite of its own
# release (say trixie, trixie-updates, trixie-security) with the main component.

. "$(dirname "$0")/../../scripts/debian-sources.sh"
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$release" ] || fail "this machine's Debian release has no code name in /etc/os-release"

debian_sources "$release" >"$work/sources"
mirror=$(awk -v r="$release" '$2 == r { print $1; exit }' "$work/sources")
[ -n "$mirror" ] || skip "no Debian $release source (main) in this machine's apt configuration"
mirror=${mirror%/}
echo "buildd: mirror $mirror"

# Through the same proxy as this machine's apt, if it has one.
eval "$(apt-config shell apt_http_proxy Acquire::http::Proxy apt_https_proxy Acquire::https::Proxy)"
[ -z "${apt_http_proxy:-}" ] || export http_proxy=$apt_http_proxy
[ -z "${apt_https_proxy:-}" ] || export https_proxy=$apt_https_proxy

# Reachable at all? Without this an offline machine would wait for wget's
# and apt's long retries before skipping.
start wget -q -T 20 -t 2 -O "$work/Release" "$mirror/dists/$release/Release"
finish "$started_pid" ||
  skip "cannot reach the Debian mirror $mirror"
grep -q '^Origin: Debian$' "$work/Release" || fail "$mirror/dists/$release/Release is not Debian's"

# download_failed LOG: the log shows a download that did not happen.
download_failed() {
  grep -qE "Failed getting release|Couldn't download|Failed to fetch|^Err:|Could not resolve|Temporary failure resolving|Could not connect|Unable to connect|Connection timed out|Connection failed" "$1"
}
# step SECONDS LOG WHAT COMMAND...: runs a download step; a mirror that cannot
# be reached or does not answer in time skips the test, anything else fails.
step() {
  local limit=$1 log=$2 what=$3 status=0
  shift 3
  start timeout -k 10 "$limit" "$@" >"$log" 2>&1
  finish "$started_pid" || status=$?
  [ $status -eq 0 ] && return 0
  if [ $status -eq 124 ] || [ $status -eq 137 ]; then
    tail -n 20 "$log"
    skip "$what did not finish within $limit s: the mirror is too slow or unreachable"
  fi
  if download_failed "$log"; then
    grep -E "Failed|Couldn't|^Err:|Could not|Unable|timed out" "$log" | head -n 5
    skip "$what could not download from the mirror"
  fi
  tail -n 40 "$log"
  fail "$what failed (exit $status), see above"
}

# ---------------------------------------------------------------------------
# A minimal root of this release, with build-essential and the Build-Depends.

include=()
if grep -q '^https://' "$work/sources"; then
  include=(--include=ca-certificates)  # apt inside the root fetches over https
fi
step 300 "$work/debootstrap.log" debootstrap \
  debootstrap --variant=minbase "${include[@]}" "$release" "$root" "$mirror"
phase "debootstrap (minbase $release, $(du -sh --one-file-system "$root" | cut -f1))"

# The root's apt reads the same suites as this machine.
awk '{ print "deb " $1 " " $2 " main" }' "$work/sources" >"$root/etc/apt/sources.list"
if [ -n "${apt_http_proxy:-}${apt_https_proxy:-}" ]; then
  apt-config dump Acquire::http::Proxy Acquire::https::Proxy >"$root/etc/apt/apt.conf.d/01proxy"
fi
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# The root is thrown away afterwards: dpkg need not sync every file it
# unpacks.
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/mercavela-unsafe-io"
mount -t proc proc "$root/proc"

# A command in the root, with a clean environment.
in_root=(chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
  LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive)
[ -z "${http_proxy:-}" ] || in_root+=("http_proxy=$http_proxy")
[ -z "${https_proxy:-}" ] || in_root+=("https_proxy=$https_proxy")

# The source package where the builder, nobody, can read and write.
mkdir "$root/build"
cp "$dsc" "$(dirname "$dsc")/mercavela_$version.tar."* "$root/build/"
chown -R nobody:nogroup "$root/build"

step 120 "$work/update.log" "apt-get update" "${in_root[@]}" apt-get update
phase "apt-get update"
step 300 "$work/essential.log" "apt-get install build-essential" \
  "${in_root[@]}" apt-get install -y --no-install-recommends build-essential
phase "build-essential"
step 600 "$work/build-dep.log" "apt-get build-dep" \
  "${in_root[@]}" sh -c "cd /build && apt-get build-dep -y --no-install-recommends ./mercavela_$version.dsc"
phase "apt-get build-dep"
grep -E 'newly installed' "$work/essential.log" "$work/build-dep.log" | sed 's/^[^:]*:/buildd: /'

# build DIR [OPTION]: builds the binary packages in the root as nobody, from
# the source package unpacked into /build/DIR, with the tests, on two jobs;
# the log is DIR.log here.
build() {
  local status=0
  start "${in_root[@]}" setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env -i PATH=/usr/bin:/bin HOME=/nonexistent LANG=C.UTF-8 DEB_BUILD_OPTIONS=parallel=2 \
    sh -ec 'cd /build && dpkg-source -x "mercavela_$1.dsc" "$2" && cd "$2" &&
      exec nice -n 10 dpkg-buildpackage -us -uc -b $3' sh "$version" "$1" "${2:-}" >"$work/$1.log" 2>&1
  finish "$started_pid" || status=$?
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

step 120 "$work/remove.log" "apt-get remove libgtest-dev" \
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
