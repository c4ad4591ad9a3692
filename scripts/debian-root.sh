# shellcheck shell=bash
# Sourced: a fresh minimal Debian root of a given release, made by debootstrap
# from this machine's own Debian mirror, commands run inside it, and its
# teardown on every way out. Used by scripts/other-release.sh and, for a root
# it keeps, scripts/windows.sh; the caller runs with set -euo pipefail.
#
# Messages start with the sourcing script's name ("other-release: FAIL: ...").
#
#   debian_root_begin DIR [--kept]
#       The root will be DIR/root, the mirror's suites and the logs go to DIR.
#       Needs root. From here on every way out (exit, Ctrl-C, SIGTERM, SIGHUP)
#       ends the background steps and every process inside the root,
#       unmounts everything under the root, deepest first, and removes it.
#       A root a killed run left in DIR goes at once. With --kept the root
#       stays for the next run, unmounted.
#   debian_root_mirror RELEASE [FROM]
#       The suites of RELEASE (RELEASE, -updates, -security; main) from this
#       machine's apt sources for its own release FROM (default RELEASE), in
#       DIR/sources as "URI SUITE" lines; the first in $mirror. Takes apt's
#       proxy, if any, for everything that follows. Skips when the mirror has
#       no such suite or cannot be reached.
#   debian_root_make [SECONDS]
#       debootstrap --variant=minbase of that release into the root (time limit
#       SECONDS, 600 unless given), its apt reading the same suites through the
#       same proxy; a kept root whose debootstrap finished is used as it is.
#       Sets in_root, the command prefix that runs a command in the root with
#       a clean environment ("${in_root[@]}" apt-get update); add variables
#       to it with in_root+=(NAME=VALUE).
#   debian_root_mount proc|sys|dev...
#       Mounts the host's /proc, /sys or /dev (recursively) into the root.
#   debian_root_bind DIR
#       Binds the host's DIR to the same path in the root.
#   debian_root_copy_checkout SOURCE_DIR PATH
#       The checkout at SOURCE_DIR, without its builds and .git, at PATH in
#       the root.
#
# And for the caller's own steps:
#   fail MESSAGE        fails (exit 1)
#   skip MESSAGE        skips (exit 77); where CI=true it fails instead
#   phase NAME          prints how long the phase before it took
#   start COMMAND...    runs COMMAND in the background, its pid in started_pid;
#                       until finish has waited for it, the teardown ends it
#   finish PID          waits for PID and returns its exit status
#   run SECONDS LOG COMMAND...
#                       runs COMMAND with a time limit, its output in LOG
#   fetch SECONDS LOG WHAT COMMAND...
#                       run for a step that downloads: when it cannot reach
#                       the mirror, or the mirror does not answer in time, it
#                       skips; any other failure fails, with the log's tail
#   download_failed LOG the log shows a download that did not happen
#
# Long steps run in the background because a signal interrupts bash's wait
# at once, but is only handled after a command in the foreground ends.

# shellcheck source-path=SCRIPTDIR source=debian-sources.sh
. "$(dirname "${BASH_SOURCE[0]}")/debian-sources.sh"

debian_root_name=$(basename "$0" .sh)
debian_root_skip_code=77
debian_root_started=$(date +%s)
debian_root_phase_start=$debian_root_started
debian_root_pids=()
debian_root_kept=
root=
in_root=()

fail() {
  echo "$debian_root_name: FAIL: $*" >&2
  exit 1
}
skip() {
  if [ "${CI:-}" = true ]; then
    fail "(CI=true, so no skip) $*"
  fi
  echo "$debian_root_name: SKIP: $*"
  exit $debian_root_skip_code
}
phase() {
  local now
  now=$(date +%s)
  echo "$debian_root_name: $1 took $((now - debian_root_phase_start)) s"
  debian_root_phase_start=$now
}

start() {
  "$@" &
  started_pid=$!
  debian_root_pids+=("$started_pid")
}
finish() {
  local status=0 keep=() pid
  wait "$1" || status=$?
  for pid in "${debian_root_pids[@]}"; do
    [ "$pid" = "$1" ] || keep+=("$pid")
  done
  debian_root_pids=("${keep[@]}")
  return $status
}
run() {
  local limit=$1 log=$2
  shift 2
  start timeout -k 10 "$limit" "$@" >"$log" 2>&1
  finish "$started_pid"
}

download_failed() {
  grep -qE "Failed getting release|Couldn't download|Failed to fetch|^Err:|Could not resolve|Temporary failure resolving|Could not connect|Unable to connect|Connection timed out|Connection failed" "$1"
}
fetch() {
  local limit=$1 log=$2 what=$3 status=0
  shift 3
  run "$limit" "$log" "$@" || status=$?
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
  fail "$what failed (exit $status; log $log)"
}

# ---------------------------------------------------------------------------
# The teardown.

# The mount points at or under the root, deepest first.
debian_root_mounts() {
  awk -v prefix="$root/" 'index($5, prefix) == 1 || $5 == substr(prefix, 1, length(prefix) - 1) { print $5 }' \
    /proc/self/mountinfo | sort -r
}
# debian_root_signal SIGNAL: sends SIGNAL to every process whose root is the
# root (daemons a step left behind would keep its mounts busy); false when
# there was none.
debian_root_signal() {
  local signal=$1 link pid found=1
  for link in /proc/[0-9]*/root; do
    pid=${link#/proc/}
    pid=${pid%/root}
    case "$(readlink "$link" 2>/dev/null)" in
      "$root" | "$root"/*)
        kill "-$signal" "$pid" 2>/dev/null || true
        found=0
        ;;
    esac
  done
  return $found
}
# debian_root_teardown: ends what runs in the root, unmounts, removes it;
# false, leaving the root in place, when something stays mounted.
debian_root_teardown() {
  local mount pid
  [ -n "$root" ] || return 0
  for pid in "${debian_root_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  # A step in the root may be held up by a process of its own: they all end
  # before the steps are waited for.
  if debian_root_signal TERM; then
    sleep 1
    debian_root_signal KILL || true
  fi
  for pid in "${debian_root_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  debian_root_pids=()
  # What stays busy goes lazily.
  for mount in $(debian_root_mounts); do
    umount -R "$mount" 2>/dev/null || umount -R -l "$mount" 2>/dev/null || true
  done
  [ -z "$(debian_root_mounts)" ] || return 1
  [ -n "$debian_root_kept" ] || rm -rf --one-file-system "$root"
}
debian_root_cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  if ! debian_root_teardown; then
    echo "$debian_root_name: still mounted, $root left in place: $(debian_root_mounts)" >&2
    status=1
  fi
  exit "$status"
}

# ---------------------------------------------------------------------------
# The root.

debian_root_begin() {
  local tool
  debian_root_dir=$1
  [ "${2:-}" != --kept ] || debian_root_kept=1
  [ "$(id -u)" -eq 0 ] || fail "needs root for debootstrap, mount and chroot"
  for tool in debootstrap wget chroot mount umount tar timeout; do
    command -v "$tool" >/dev/null || fail "$tool not found: run scripts/install-deps.sh"
  done
  mkdir -p "$debian_root_dir"
  root=$debian_root_dir/root
  trap debian_root_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  debian_root_teardown || fail "cannot clear the old root $root: $(debian_root_mounts)"
}

debian_root_mirror() {
  local release=$1 from=${2:-$1}
  debian_root_release=$release
  debian_sources "$from" | awk -v from="$from" -v to="$release" '
    { suite = $2; sub("^" from, to, suite); print $1, suite }' >"$debian_root_dir/sources"
  mirror=$(awk -v r="$release" '$2 == r { print $1; exit }' "$debian_root_dir/sources")
  [ -n "$mirror" ] || skip "no Debian $from source (main) in this machine's apt configuration"
  mirror=${mirror%/}

  # Through the same proxy as this machine's apt, if it has one.
  eval "$(apt-config shell apt_http_proxy Acquire::http::Proxy apt_https_proxy Acquire::https::Proxy)"
  [ -z "${apt_http_proxy:-}" ] || export http_proxy=$apt_http_proxy
  [ -z "${apt_https_proxy:-}" ] || export https_proxy=$apt_https_proxy

  # Reachable at all? Without this an offline machine would wait for wget's
  # and apt's long retries before skipping.
  run 60 "$debian_root_dir/release.log" \
    wget -q -T 20 -t 2 -O "$debian_root_dir/Release" "$mirror/dists/$release/Release" ||
    skip "cannot reach the Debian mirror $mirror"
  grep -q '^Origin: Debian$' "$debian_root_dir/Release" || fail "$mirror/dists/$release/Release is not Debian's"
}

debian_root_make() {
  local limit=${1:-600} include=() complete=$debian_root_dir/root.complete
  if [ -z "$debian_root_kept" ] || [ ! -e "$complete" ]; then
    rm -f "$complete"
    rm -rf --one-file-system "$root"
    if grep -q '^https://' "$debian_root_dir/sources"; then
      include=(--include=ca-certificates) # apt inside the root fetches over https
    fi
    fetch "$limit" "$debian_root_dir/debootstrap.log" "debootstrap of $debian_root_release" \
      debootstrap --variant=minbase "${include[@]}" "$debian_root_release" "$root" "$mirror"
    # The root is thrown away after the run, or kept only as a cache: dpkg
    # need not sync every file it unpacks, and the manual pages' index need
    # not be rebuilt after each package.
    echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/mercavela-unsafe-io"
    echo 'man-db man-db/auto-update boolean false' | chroot "$root" debconf-set-selections
    [ -z "$debian_root_kept" ] || touch "$complete"
  fi

  # The root's apt reads the same suites through the same proxy.
  awk '{ print "deb " $1 " " $2 " main" }' "$debian_root_dir/sources" >"$root/etc/apt/sources.list"
  rm -f "$root/etc/apt/apt.conf.d/01proxy"
  if [ -n "${apt_http_proxy:-}${apt_https_proxy:-}" ]; then
    apt-config dump Acquire::http::Proxy Acquire::https::Proxy >"$root/etc/apt/apt.conf.d/01proxy"
  fi
  cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

  in_root=(chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
    LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive)
  [ -z "${http_proxy:-}" ] || in_root+=("http_proxy=$http_proxy")
  [ -z "${https_proxy:-}" ] || in_root+=("https_proxy=$https_proxy")
}

debian_root_mount() {
  local what
  for what in "$@"; do
    case "$what" in
      proc) mount -t proc proc "$root/proc" ;;
      sys) mount -t sysfs sysfs "$root/sys" ;;
      dev)
        mount --rbind /dev "$root/dev"
        mount --make-rslave "$root/dev"
        ;;
      *) fail "debian_root_mount: no such mount $what" ;;
    esac
  done
}

debian_root_bind() {
  mkdir -p "$root$1"
  mount --bind "$1" "$root$1"
  mount --make-private "$root$1"
}

debian_root_copy_checkout() {
  mkdir -p "$root$2"
  tar -C "$1" --exclude=./build --exclude=./.git --exclude='__pycache__' -cf - . | tar -C "$root$2" -xf -
}
