#!/usr/bin/env bash
# The test suite on the other Debian release: on Debian 12 (bookworm) inside a
# fresh minimal Debian 13 (trixie) root, on Debian 13 inside a fresh Debian 12
# root, made by debootstrap from this machine's own Debian mirror. In the root
# it does what a new contributor would: scripts/install-deps.sh, the optimised
# and the sanitizer build, and the whole suite of each (the optimised one with
# the clean-system package test, which then builds a root of that release
# inside this one). scripts/test.sh runs it after the suites on this machine.
#
# Needs root. Skips (exit 77) only when the mirror cannot be reached; where
# CI=true that fails instead. The root lives in build/other-release/ and is
# unmounted and removed on every way out; the suite's log stays next to it.
#
#   bash scripts/other-release.sh [--suite-after FILE]
# With --suite-after the suite waits, once the build is done, until FILE
# exists: scripts/test.sh starts this run at its beginning, so the downloads
# and the build overlap its own suites, and lets the suite start once those
# are over.
set -euo pipefail
PATH=$PATH:/usr/sbin:/sbin
go_file=
case "${1:-}" in
  "") ;;
  --suite-after)
    go_file=${2:?--suite-after needs a file}
    ;;
  *)
    echo "usage: bash scripts/other-release.sh [--suite-after FILE]" >&2
    exit 2
    ;;
esac
cd "$(dirname "$0")/.."
source_dir=$PWD
. scripts/debian-sources.sh

skip_code=77
fail() {
  echo "other-release: FAIL: $*" >&2
  exit 1
}
skip() {
  if [ "${CI:-}" = true ]; then
    fail "(CI=true, so no skip) $*"
  fi
  echo "other-release: SKIP: $*"
  exit $skip_code
}
started=$(date +%s)
phase_start=$started
phase() {
  local now
  now=$(date +%s)
  echo "other-release: $1 took $((now - phase_start)) s"
  phase_start=$now
}

[ "$(id -u)" -eq 0 ] || fail "needs root for debootstrap, mount and chroot"
for tool in debootstrap wget chroot mount umount tar timeout; do
  command -v "$tool" >/dev/null || fail "$tool not found: run scripts/install-deps.sh"
done

release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
case "$release" in
  bookworm) other=trixie ;;
  trixie) other=bookworm ;;
  *) fail "this machine runs '$release'; the other release is known for bookworm and trixie only" ;;
esac

out=$source_dir/build/other-release
root=$out/root
mkdir -p "$out"

mounts_under_root() {
  awk -v prefix="$root/" 'index($5, prefix) == 1 || $5 == substr(prefix, 1, length(prefix) - 1) { print $5 }' \
    /proc/self/mountinfo | sort -r
}
# Ends every process whose root is the root: daemons a test left behind
# would keep its mounts busy.
end_processes_in_root() {
  local signal=$1 link pid
  for link in /proc/[0-9]*/root; do
    pid=${link#/proc/}
    pid=${pid%/root}
    case "$(readlink "$link" 2>/dev/null)" in
      "$root" | "$root"/*) kill "-$signal" "$pid" 2>/dev/null || true ;;
    esac
  done
}
teardown() {
  local mount
  end_processes_in_root TERM
  sleep 1
  end_processes_in_root KILL
  for mount in $(mounts_under_root); do
    umount -R "$mount" 2>/dev/null || umount -R -l "$mount" 2>/dev/null || true
  done
  [ -z "$(mounts_under_root)" ] || return 1
  rm -rf --one-file-system "$root"
}
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  [ -z "${child:-}" ] || kill "$child" 2>/dev/null || true
  teardown || {
    echo "other-release: still mounted, $root left in place: $(mounts_under_root)" >&2
    status=1
  }
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# A root left by a run that was killed outright goes first.
teardown || fail "cannot clear the old root $root: $(mounts_under_root)"

# run SECONDS LOG COMMAND...: runs a step in the background (so a signal ends
# it at once) with a time limit, its output in LOG.
child=
run() {
  local limit=$1 log=$2 status=0
  shift 2
  timeout -k 10 "$limit" "$@" >"$log" 2>&1 &
  child=$!
  wait "$child" || status=$?
  child=
  return $status
}

# ---------------------------------------------------------------------------
# The mirror: this machine's own suites, named for the other release.

debian_sources "$release" | awk -v from="$release" -v to="$other" '
  { suite = $2; sub("^" from, to, suite); print $1, suite }' >"$out/sources"
mirror=$(awk -v r="$other" '$2 == r { print $1; exit }' "$out/sources")
[ -n "$mirror" ] || skip "no Debian $release source (main) in this machine's apt configuration"
mirror=${mirror%/}
echo "other-release: $release here, so the suite runs in $other, from $mirror"

eval "$(apt-config shell apt_http_proxy Acquire::http::Proxy apt_https_proxy Acquire::https::Proxy)"
[ -z "${apt_http_proxy:-}" ] || export http_proxy=$apt_http_proxy
[ -z "${apt_https_proxy:-}" ] || export https_proxy=$apt_https_proxy

run 60 "$out/release.log" wget -q -T 20 -t 2 -O "$out/Release" "$mirror/dists/$other/Release" ||
  skip "cannot reach the Debian mirror $mirror"
grep -q '^Origin: Debian$' "$out/Release" || fail "$mirror/dists/$other/Release is not Debian's"

include=()
if grep -q '^https://' "$out/sources"; then
  include=(--include=ca-certificates)
fi
if ! run 600 "$out/debootstrap.log" debootstrap --variant=minbase "${include[@]}" "$other" "$root" "$mirror"; then
  tail -n 20 "$out/debootstrap.log"
  if grep -qE "Failed getting release|Couldn't download|Could not resolve|Temporary failure resolving|Could not connect|Connection timed out" \
    "$out/debootstrap.log"; then
    skip "debootstrap could not download from $mirror"
  fi
  fail "debootstrap of $other failed"
fi
phase "debootstrap (minbase $other, $(du -sh --one-file-system "$root" | cut -f1))"

awk '{ print "deb " $1 " " $2 " main" }' "$out/sources" >"$root/etc/apt/sources.list"
if [ -n "${apt_http_proxy:-}${apt_https_proxy:-}" ]; then
  apt-config dump Acquire::http::Proxy Acquire::https::Proxy >"$root/etc/apt/apt.conf.d/01proxy"
fi
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# The root is thrown away after the run: dpkg need not sync every file it
# unpacks, and the manual pages' index need not be rebuilt after each package.
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/mercavela-unsafe-io"
echo 'man-db man-db/auto-update boolean false' | chroot "$root" debconf-set-selections
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"

# The checkout as it is, without its builds.
mkdir -p "$root/src/mercavela"
tar -C "$source_dir" --exclude=./build --exclude=./.git --exclude='__pycache__' -cf - . |
  tar -C "$root/src/mercavela" -xf -

in_root=(chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
  LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "CI=${CI:-}")
[ -z "${http_proxy:-}" ] || in_root+=("http_proxy=$http_proxy")
[ -z "${https_proxy:-}" ] || in_root+=("https_proxy=$https_proxy")

# step NAME SECONDS COMMAND: a step of the suite in the root, its output in
# NAME.log here and its tail on failure.
step() {
  local name=$1 limit=$2 status=0
  shift 2
  run "$limit" "$out/$name.log" "${in_root[@]}" bash -c "cd /src/mercavela && $*" || status=$?
  if [ $status -ne 0 ]; then
    tail -n 60 "$out/$name.log"
    if [ "$name" = install-deps ] && grep -qE "Failed to fetch|Could not resolve|Temporary failure resolving" \
      "$out/$name.log"; then
      skip "apt in the $other root could not download from $mirror"
    fi
    fail "$name in the $other root failed (exit $status; log $out/$name.log)"
  fi
}

step install-deps 1200 bash scripts/install-deps.sh
grep -E '^[0-9]+ upgraded, [0-9]+ newly installed' "$out/install-deps.log" | sed 's/^/other-release: /'
phase "install-deps in $other"
step configure 300 cmake --preset default -DMERCAVELA_REQUIRE_TEST_TOOLS=ON
phase "configure"
step build 2400 cmake --build --preset default
phase "build (optimised)"
step asan-configure 300 cmake --preset asan -DMERCAVELA_REQUIRE_TEST_TOOLS=ON
step asan-build 2400 cmake --build --preset asan
phase "build (sanitizer)"
if [ -n "$go_file" ]; then
  parent=$PPID
  while [ ! -e "$go_file" ]; do
    kill -0 "$parent" 2>/dev/null || fail "the command that started this run has ended"
    sleep 2
  done
  phase "waiting for the suites on $release"
fi
step ctest 2400 ctest --preset default
grep -E 'tests passed|tests failed|Total Test time' "$out/ctest.log" | sed 's/^/other-release: /'
phase "ctest (optimised)"
step asan-ctest 2400 ctest --preset asan
grep -E 'tests passed|tests failed|Total Test time' "$out/asan-ctest.log" | sed 's/^/other-release: /'
phase "ctest (sanitizer)"
echo "other-release: the suite passed on $other in $(($(date +%s) - started)) s"
