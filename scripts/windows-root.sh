# shellcheck shell=bash
# Sourced by scripts/windows.sh and scripts/bench-windows.sh, which on
# Debian 12 run again inside a Debian 13 root: it has Qt 6.8's host tools
# (moc, rcc, uic) that Qt for Windows and the Windows build are made with.
#
#   in_windows_root [DIR...] -- COMMAND...
#       unpacks the Debian 13 root with the packages of install-deps.sh
#       --with-windows (the root of scripts/other-release.sh on Debian 12)
#       from its cached tarball, brought up to date
#       (scripts/debian-tarball.sh --unpack), runs COMMAND in it in a
#       namespace of its own (scripts/in-root.sh) with each DIR at its own
#       path and MERCAVELA_CACHE and MERCAVELA_HEAVY_LOCK passed on, and
#       exits with COMMAND's status. The root goes on every way out. Calls
#       windows_root_ready, where the caller has one, once the root is there.
# Needs root; the caller sets $cache, the cache directory.

in_windows_root() {
  local binds=() status=0 run
  while [ "$1" != -- ]; do
    binds+=(--bind "$1")
    shift
  done
  shift
  windows_root=$(mktemp -d "${TMPDIR:-/var/tmp}/mercavela-windows-root.XXXXXX")
  windows_root_child=
  trap windows_root_remove EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  # The tarball of the other release's run (scripts/other-release.sh), with
  # the Windows build's packages as well: one Debian 13 root for both.
  bash scripts/debian-tarball.sh --unpack "$windows_root/root" trixie apt \
    --setup scripts/install-deps.sh --with-windows >/dev/null || status=$?
  [ $status -eq 0 ] || exit $status
  ! declare -F windows_root_ready >/dev/null || windows_root_ready
  run=(bash scripts/in-root.sh "$windows_root/root" "${binds[@]}" --env "MERCAVELA_CACHE=$cache")
  [ -z "${MERCAVELA_HEAVY_LOCK:-}" ] || run+=(--env "MERCAVELA_HEAVY_LOCK=$MERCAVELA_HEAVY_LOCK")
  # In the background, so that a signal is handled at once.
  "${run[@]}" -- "$@" &
  windows_root_child=$!
  wait "$windows_root_child" || status=$?
  windows_root_child=
  exit $status
}

windows_root_remove() {
  local status=$?
  trap - EXIT
  if [ -n "$windows_root_child" ]; then
    kill "$windows_root_child" 2>/dev/null || true
    wait "$windows_root_child" 2>/dev/null || true
  fi
  rm -rf --one-file-system "$windows_root"
  exit "$status"
}
