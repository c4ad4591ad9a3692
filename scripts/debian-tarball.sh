#!/usr/bin/env bash
# A root of a Debian release as a tarball made by mmdebstrap, kept outside
# the checkout the way sbuild keeps its chroots, and printed as a path on
# stdout. The package tests (sbuild, autopkgtest, piuparts) and the run on
# the other release unpack it; each brings its copy up to date with apt. It
# is compressed with gzip, the one format all of them read (piuparts reads
# no other).
#
#   bash scripts/debian-tarball.sh RELEASE VARIANT [PACKAGE...]
#
# VARIANT is mmdebstrap's (minbase, buildd, apt); the PACKAGEs are included.
# The suites are those this machine's apt reads for its own release (apt
# answers, through apt-get indextargets), named for RELEASE, with main. The
# tarball is kept under
#   ${MERCAVELA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mercavela}/roots/
# named for the release, the variant and a hash of the mirror, its suites
# and the included packages; one older than a week is made anew, so the apt
# upgrade of a reused one stays small. Two runs that want the same tarball
# at once make it once.
#
# Exit 77 (a skip) when the mirror cannot be reached; where CI=true that
# fails instead. Stopped by SIGTERM, SIGINT or SIGHUP, it stops mmdebstrap,
# which removes its own root, and leaves no half-made tarball.
set -euo pipefail
name=debian-tarball
fail() {
  echo "$name: FAIL: $*" >&2
  exit 1
}
skip() {
  [ "${CI:-}" != true ] || fail "(CI=true, so no skip) $*"
  echo "$name: SKIP: $*" >&2
  exit 77
}
[ $# -ge 2 ] || {
  echo "usage: bash scripts/debian-tarball.sh RELEASE VARIANT [PACKAGE...]" >&2
  exit 2
}
release=$1
variant=$2
shift 2
includes=("$@")
command -v mmdebstrap >/dev/null || fail "mmdebstrap not found: run scripts/install-deps.sh"

here=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$here" ] || fail "this machine's Debian release has no code name in /etc/os-release"
# "URI SUITE" for each suite of this machine's release with main, renamed
# for RELEASE: bookworm-updates becomes trixie-updates.
mapfile -t suites < <(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' \
  'Identifier: Packages' | awk -v here="$here" -v to="$release" '
    $3 == "main" && $2 ~ ("^" here "(-updates|-security)?$") { sub("^" here, to, $2); print $1, $2 }' |
  sort -u)
[ ${#suites[@]} -gt 0 ] || skip "no Debian $here suite with main in this machine's apt configuration"
mirror=
for suite in "${suites[@]}"; do
  [ "${suite#* }" != "$release" ] || mirror=${suite%% *}
done
[ -n "$mirror" ] || skip "no suite $here with main in this machine's apt configuration"
mirror=${mirror%/}

# Through the same proxy as this machine's apt, if it has one.
eval "$(apt-config shell http_proxy Acquire::http::Proxy https_proxy Acquire::https::Proxy)"
export http_proxy https_proxy

cache=${MERCAVELA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mercavela}/roots
key=$(printf '%s\n' "$variant" "${suites[@]}" "${includes[@]}" | sha256sum | cut -c1-12)
arch=$(dpkg --print-architecture)
tarball=$cache/$release-$arch-$variant-$key.tar.gz
# Made under a name of its own first: mmdebstrap reads the format from the
# name's ending.
new=$cache/.new-$(basename "$tarball")
mkdir -p "$cache"

exec 9>"$tarball.lock"
flock 9
if [ -f "$tarball" ] && [ -z "$(find "$tarball" -mtime +7)" ]; then
  echo "$name: reusing $tarball" >&2
  echo "$tarball"
  exit 0
fi

timeout 60 wget -q -T 20 -t 2 -O /dev/null "$mirror/dists/$release/Release" ||
  skip "cannot reach the Debian mirror $mirror"

sources=()
for suite in "${suites[@]}"; do
  sources+=("deb ${suite% *} ${suite#* } main")
done
include=ca-certificates
for package in "${includes[@]}"; do
  include+=",$package"
done
started=$(date +%s)
log=$tarball.log
status=0
echo "$name: step: mmdebstrap of $release ($variant)" >&2
# A root that is unpacked, used and thrown away: dpkg need not sync every
# file, and the manual pages' index need not be rebuilt. It runs in the
# background, so that a signal is handled at once.
timeout 1800 mmdebstrap --variant="$variant" --include="$include" \
  --dpkgopt=force-unsafe-io \
  --customize-hook='echo "man-db man-db/auto-update boolean false" | chroot "$1" debconf-set-selections' \
  ${http_proxy:+--aptopt="Acquire::http::Proxy \"$http_proxy\""} \
  "$release" "$new" "${sources[@]}" >"$log" 2>&1 &
making=$!
stop() {
  kill -TERM "$making" 2>/dev/null || true
  wait "$making" || true
  rm -f "$new"
  exit "$1"
}
trap 'stop 143' TERM
trap 'stop 130' INT
trap 'stop 129' HUP
wait "$making" || status=$?
trap - TERM INT HUP
if [ $status -ne 0 ]; then
  rm -f "$new"
  tail -n 30 "$log" >&2
  if grep -qE "Failed to fetch|Could not resolve|Temporary failure resolving|Unable to connect|Connection timed out" "$log"; then
    skip "mmdebstrap could not download $release from $mirror"
  fi
  fail "mmdebstrap of $release ($variant) failed (exit $status; log $log)"
fi
mv "$new" "$tarball"
# Older tarballs of this release and variant are of no further use.
find "$cache" -maxdepth 1 -name "$release-$arch-$variant-*.tar*" ! -name '*.lock' ! -name '*.log' \
  ! -path "$tarball" -delete
echo "$name: made $tarball ($(du -h "$tarball" | cut -f1)) in $(($(date +%s) - started)) s" >&2
echo "$tarball"
