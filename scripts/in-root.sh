#!/usr/bin/env bash
# Runs a command in an unpacked Debian root (a tarball of
# scripts/debian-tarball.sh), inside a PID and mount namespace of its own:
# the root gets /proc, /sys, /dev and the given directories of this machine
# at their own paths, and a clean environment. When the namespace's first
# process ends, every process in it ends and every mount goes with it; and
# that process ends when the caller of this script does, however it ends.
# Nothing is left running or mounted behind, and the root stays as it is
# for the caller to remove.
#
#   bash scripts/in-root.sh ROOT [--bind DIR]... [--env NAME=VALUE]... -- COMMAND...
#
# Needs root. The command gets PATH, HOME=/root, LANG=C.UTF-8,
# DEBIAN_FRONTEND=noninteractive, CI and apt's proxy, if any.
set -euo pipefail
root=${1:?usage: bash scripts/in-root.sh ROOT [--bind DIR]... [--env NAME=VALUE]... -- COMMAND...}
shift
binds=()
environment=(PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive
  "CI=${CI:-}")
while [ $# -gt 0 ]; do
  case "$1" in
    --bind)
      binds+=("${2:?--bind needs a directory}")
      shift 2
      ;;
    --env)
      environment+=("${2:?--env needs NAME=VALUE}")
      shift 2
      ;;
    --)
      shift
      break
      ;;
    *)
      echo "in-root: unknown option $1" >&2
      exit 2
      ;;
  esac
done
[ $# -gt 0 ] || {
  echo "in-root: no command" >&2
  exit 2
}
[ -x "$root/usr/bin/env" ] || {
  echo "in-root: $root is not an unpacked root" >&2
  exit 1
}
eval "$(apt-config shell http_proxy Acquire::http::Proxy https_proxy Acquire::https::Proxy)"
[ -z "${http_proxy:-}" ] || environment+=("http_proxy=$http_proxy")
[ -z "${https_proxy:-}" ] || environment+=("https_proxy=$https_proxy")
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

# setpriv ends unshare with its caller, and unshare's --kill-child the
# namespace with unshare. The mounts are private to the namespace.
exec setpriv --pdeathsig KILL -- unshare --pid --mount --fork --kill-child --propagation private \
  bash -ec '
    root=$1
    nbinds=$2
    shift 2
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount --rbind /dev "$root/dev"
    for dir in "${@:1:$nbinds}"; do
      mkdir -p "$root$dir"
      mount --rbind "$dir" "$root$dir"
    done
    shift "$nbinds"
    exec chroot "$root" /usr/bin/env -i "$@"' \
  sh "$root" "${#binds[@]}" "${binds[@]}" "${environment[@]}" "$@"
