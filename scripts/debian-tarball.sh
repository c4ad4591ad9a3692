#!/usr/bin/env bash
# A root of a Debian release as a tarball made by mmdebstrap, kept outside
# the checkout the way sbuild keeps its chroots, and printed as a path on
# stdout. The package tests (sbuild, autopkgtest, piuparts) and the run on
# the other release unpack it; each brings its copy up to date with apt.
#
#   bash scripts/debian-tarball.sh [--gzip | --unpack DIR] RELEASE VARIANT [--setup SCRIPT [OPTION]] [PACKAGE...]
#
# With --unpack the root is also unpacked into DIR (which must not exist)
# and brought up to date there: apt's upgrade, then SCRIPT once more, which
# adds what the checkout asks for beyond the tarball, each in a namespace of
# the root's own (scripts/in-root.sh). Where that changed the root's
# packages, the root goes back into the tarball, so that the next run
# starts from it rather than install the same packages again; the tarball
# keeps its date, and is still made anew at a week. DIR is the caller's to
# remove. The package tests' tools unpack and upgrade their own copies.
# With --gzip the tarball is compressed with gzip, the one format all of the
# package tests' tools read (piuparts reads no other); the large roots of
# the other release and the Windows build are unpacked faster without.
# VARIANT is mmdebstrap's (minbase, buildd, apt); the PACKAGEs are included,
# and SCRIPT, if given, runs in the root with bash, with OPTION if it starts
# with --, as its last step (the run on the other release and the Windows
# build install the project's packages with scripts/install-deps.sh).
# The suites are those this machine's apt reads for its own release (apt
# answers, through apt-get indextargets), named for RELEASE, with main. The
# tarball is kept under
#   ${MERCAVELA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mercavela}/roots/
# named for the release, the variant and a hash of the mirror, its suites,
# the included packages and the setup script's name and option (not its
# text: whoever unpacks the root runs the script again, and a change to it
# costs the packages it adds, not a new root). One older than a week is made
# anew, so the apt upgrade of a reused one stays small. Two runs that want
# the same tarball at once make it once.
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
extension=tar
unpack=
case "${1:-}" in
  --gzip)
    extension=tar.gz
    shift
    ;;
  --unpack)
    unpack=${2:?--unpack needs a directory}
    [ ! -e "$unpack" ] || fail "$unpack is there already"
    unpack=$(realpath -m "$unpack")
    shift 2
    ;;
esac
[ $# -ge 2 ] || {
  echo "usage: bash scripts/debian-tarball.sh [--gzip | --unpack DIR] RELEASE VARIANT [--setup SCRIPT [OPTION]] [PACKAGE...]" >&2
  exit 2
}
release=$1
variant=$2
shift 2
setup=
setup_option=
if [ "${1:-}" = --setup ]; then
  setup=${2:?--setup needs a script}
  [ -f "$setup" ] || fail "no such script: $setup"
  setup=$(realpath "$setup")
  shift 2
  case "${1:-}" in
    --*)
      setup_option=$1
      shift
      ;;
  esac
fi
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
key=$({
  printf '%s\n' "$variant" "${suites[@]}" "${includes[@]}"
  [ -z "$setup" ] || echo "$(basename "$setup") $setup_option"
} | sha256sum | cut -c1-12)
arch=$(dpkg --print-architecture)
tarball=$cache/$release-$arch-$variant-$key.$extension
# Made under a name of its own first: mmdebstrap reads the format from the
# name's ending.
new=$cache/.new-$(basename "$tarball")
mkdir -p "$cache"

# shellcheck source-path=SCRIPTDIR source=standard-fds.sh
. "$(dirname "$0")/standard-fds.sh"
fresh() {
  [ -f "$tarball" ] && [ -z "$(find "$tarball" -mtime +7)" ]
}
# Making a root, and bringing one up to date, keeps one core busy (apt,
# dpkg and tar, a process at a time), so it is not one of the heavy steps
# of scripts/heavy.sh, which take both: it runs beside them at its
# caller's priority (scripts/test.sh runs its legs below its own steps),
# and takes the core they leave idle. (Held in their turn, it kept the
# sanitizer build waiting for minutes on a first run, with the other core
# half idle.)
exec 9>"$tarball.lock"
flock 9

# up_to_date: with --unpack, the root unpacked into $unpack and upgraded,
# and written back where that changed its packages; then the tarball's path.
up_to_date() {
  if [ -n "$unpack" ]; then
    local here status=0 before after
    here=$(dirname "$(realpath "$0")")
    mkdir -p "$unpack"
    tar -C "$unpack" -xf "$tarball"
    before=$(sha256sum <"$unpack/var/lib/dpkg/status")
    [ -z "$setup" ] || cp "$setup" "$unpack/tmp/mercavela-setup.sh"
    echo "$name: step: apt upgrade of the $release root" >&2
    bash "$here/in-root.sh" "$unpack" -- bash -ec '
      apt-get update
      apt-get -y dist-upgrade
      [ ! -f /tmp/mercavela-setup.sh ] || bash /tmp/mercavela-setup.sh "$@"
      rm -f /tmp/mercavela-setup.sh
      apt-get clean' sh ${setup_option:+"$setup_option"} >"$unpack.upgrade.log" 2>&1 || status=$?
    if [ $status -ne 0 ]; then
      tail -n 40 "$unpack.upgrade.log" >&2
      rm -f "$unpack.upgrade.log"
      fail "apt could not bring the $release root up to date (exit $status)"
    fi
    grep -E '^[0-9]+ upgraded, [0-9]+ newly installed' "$unpack.upgrade.log" | sed "s/^/$name: /" >&2 || true
    rm -f "$unpack.upgrade.log"
    after=$(sha256sum <"$unpack/var/lib/dpkg/status")
    if [ "$before" != "$after" ]; then
      # Under the tarball's lock and a name of its own first, with the date
      # of the tarball it replaces; a run that is unpacking the old one
      # reads on from it.
      flock 9
      if ! { tar -C "$unpack" --one-file-system -cf "$new" . &&
        touch -r "$tarball" "$new" && mv "$new" "$tarball"; }; then
        rm -f "$new"
        fail "cannot write the upgraded root back into $tarball"
      fi
      flock -u 9
      echo "$name: the upgraded root is written back into $tarball" >&2
    fi
  fi
  echo "$tarball"
}

if fresh; then
  echo "$name: reusing $tarball" >&2
  flock -u 9
  up_to_date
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
hooks=()
if [ -n "$setup" ]; then
  hooks=(--customize-hook="copy-in $setup /tmp"
    --customize-hook="chroot \"\$1\" env DEBIAN_FRONTEND=noninteractive bash /tmp/$(basename "$setup") $setup_option"
    --customize-hook="rm -f \"\$1/tmp/$(basename "$setup")\"")
fi
started=$(date +%s)
log=$tarball.log
status=0
echo "$name: step: mmdebstrap of $release ($variant)" >&2
# A root that is unpacked, used and thrown away: dpkg need not sync every
# file, and the manual pages' index need not be rebuilt. It runs in the
# background, so that a signal is handled at once. Its time limit catches a
# hang: the largest root, with the project's packages, takes 15 minutes on
# a busy machine. It gets no descriptor but 0-2 (standard-fds.sh; the
# locks stay here).
(
  only_standard_fds
  exec timeout 3600 mmdebstrap --variant="$variant" --include="$include" \
    --dpkgopt=force-unsafe-io \
    --customize-hook='echo "man-db man-db/auto-update boolean false" | chroot "$1" debconf-set-selections' \
    "${hooks[@]}" \
    ${http_proxy:+--aptopt="Acquire::http::Proxy \"$http_proxy\""} \
    "$release" "$new" "${sources[@]}"
) >"$log" 2>&1 &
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
# A tarball older than two weeks has not been used for a week at least (one
# in use is made anew at a week): one of another mirror, or of packages no
# longer asked for. It goes, with its lock and log; the others stay, such as
# the same release's with other packages.
find "$cache" -maxdepth 1 \( -name '*.tar' -o -name '*.tar.gz' \) -mtime +14 -print | while read -r old; do
  rm -f "$old" "$old.lock" "$old.log"
done
echo "$name: made $tarball ($(du -h "$tarball" | cut -f1)) in $(($(date +%s) - started)) s" >&2
flock -u 9
up_to_date
