# shellcheck shell=bash
# Sourced by the tests that hand the package to Debian's own tools, each on
# a root of a Debian release that scripts/debian-tarball.sh keeps as a
# tarball made by mmdebstrap: sbuild (buildd.sh), autopkgtest
# (autopkgtest.sh) and piuparts (piuparts.sh). The tools unpack the
# tarball, bring it up to date with apt from the mirror of this machine's
# apt sources and remove it again: sbuild and autopkgtest in user
# namespaces, as the user $builder, who is not root; piuparts as root, in a
# mount namespace of its own. The tarballs are $builder's too.
#
# The release is this machine's own ($here), or RELEASE where the test's
# arguments start with --release RELEASE, which are taken off them: sbuild
# and autopkgtest also run on the other release (Debian 13 on a Debian 12
# machine, Debian 12 on a Debian 13 one), from this machine. $release is the
# release; on another than this machine's the test's name says which
# ($test_name, as buildd_trixie).
#
# Where the mirror cannot be reached a test is skipped (exit 77), never
# passed; where CI=true it fails.
#
#   step WHAT             prints "<test>: step: WHAT" as the test enters a step
#   builder_ready         makes sure of the user $builder and its subordinate
#                         ids (safe to repeat); skips without root or where
#                         the user cannot make a user namespace (in a chroot)
#   tarball VARIANT       $tarball: the release's tarball of mmdebstrap's
#                         VARIANT (buildd, minbase); its log goes to $out
#   run SIGNAL LOG COMMAND...
#                         runs COMMAND, its output in LOG, within the time the
#                         test has left, with no file descriptor of the test's
#                         but 0, 1 and 2. On SIGTERM, SIGINT or SIGHUP, and
#                         when the time is up, COMMAND gets SIGNAL, the one it
#                         cleans up on, and the test waits for it to end.
#                         (After builder_ready.)
#   "${as_builder[@]}" COMMAND...
#                         COMMAND as $builder in a clean environment
#   download_failed LOG   LOG shows a download that did not happen
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=files.sh
. "$(dirname "$0")/files.sh"
test_name=$(basename "$0" .sh)
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
here=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$here" ] || fail "this machine's Debian release has no code name in /etc/os-release"
release=$here
if [ "${1:-}" = --release ]; then
  release=${2:-}
  [ -n "$release" ] || fail "--release needs a release's code name"
  shift 2
  [ "$release" = "$here" ] || test_name+=_$release
fi
# Every step ends, cleaned up, a while before CTest's time limit
# (MERCAVELA_TEST_TIMEOUT), which kills without a clean-up: sbuild may take
# minutes to remove its root.
deadline=$(($(date +%s) + ${MERCAVELA_TEST_TIMEOUT:-3600} - 300))

step() {
  echo "$test_name: step: $*"
}

builder=mercavela-build
builder_home=/var/lib/$builder
eval "$(apt-config shell http_proxy Acquire::http::Proxy https_proxy Acquire::https::Proxy)"
as_builder=(setpriv --reuid="$builder" --regid="$builder" --init-groups
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$builder_home" LANG=C.UTF-8 "CI=${CI:-}"
  ${http_proxy:+"http_proxy=$http_proxy"} ${https_proxy:+"https_proxy=$https_proxy"})

builder_ready() {
  local kind first
  [ "$(id -u)" -eq 0 ] || skip "needs root to make sure of the build user $builder"
  (
    flock 7
    getent passwd "$builder" >/dev/null ||
      useradd --system --user-group --create-home --home-dir "$builder_home" \
        --shell /usr/sbin/nologin --comment "Mercavela's package tests" "$builder"
    # 65536 ids of its own for its namespaces, after every range given out.
    for kind in uid gid; do
      touch "/etc/sub$kind"
      grep -q "^$builder:" "/etc/sub$kind" && continue
      first=$(awk -F: 'BEGIN { n = 100000 } $2 + $3 > n { n = $2 + $3 } END { print n }' "/etc/sub$kind")
      usermod "--add-sub${kind}s" "$first-$((first + 65535))" "$builder"
    done
  ) 7>/run/lock/$builder.lock
  "${as_builder[@]}" unshare --map-auto --map-root-user true 2>/dev/null ||
    skip "$builder cannot make a user namespace here (in a chroot, or user namespaces are off)"
}

# shellcheck source-path=SCRIPTDIR source=../../scripts/standard-fds.sh
. "$scripts/standard-fds.sh"

running=
running_signal=
run() {
  local status=0 left=$((deadline - $(date +%s)))
  [ $left -gt 0 ] || fail "no time left for ${*:3}"
  running_signal=$1
  # The log is $builder's to write: a tool run as $builder may open it
  # afresh as /dev/stderr.
  install -o "$builder" -g "$builder" -m 644 /dev/null "$2"
  (only_standard_fds; exec timeout -s "$1" $left "${@:3}") >"$2" 2>&1 &
  running=$!
  wait "$running" || status=$?
  running=
  return $status
}
stop() {
  trap - TERM INT HUP
  if [ -n "$running" ]; then
    echo "$test_name: stopping: waiting for the running step to clean up"
    kill -s "$running_signal" "$running" 2>/dev/null || true
    wait "$running" || true
  fi
  exit "$1"
}
trap 'stop 143' TERM
trap 'stop 130' INT
trap 'stop 129' HUP

tarball() {
  local status=0 log=$out/tarball-$1.log
  run TERM "$log" "${as_builder[@]}" bash "$scripts/debian-tarball.sh" --gzip "$release" "$1" || status=$?
  grep -v '^/' "$log" | sed "s/^/$test_name: /" || true
  tarball=$(tail -n 1 "$log")
  [ $status -ne 77 ] || exit 77
  if [ $status -ne 0 ] || [ ! -f "$tarball" ]; then
    fail "no $1 tarball of $release (exit $status), see above"
  fi
}

download_failed() {
  grep -qE "Failed to fetch|Couldn't download|Could not resolve|Temporary failure resolving|Could not connect|Unable to connect|Connection timed out|Connection failed" "$1"
}
