# shellcheck shell=bash
# Sourced: only_standard_fds closes every file descriptor of the shell it
# runs in but 0, 1 and 2, such as a log ctest keeps open as 3 or a lock.
# Run in a subshell just before Debian's tools are started: mmdebstrap hands
# apt a pipe by its number for /bin/sh to write to, and dash reads a single
# digit only, so mmdebstrap 1.5 (Debian 13), which opens more of its own,
# fails with "Bad fd number" when its pipe gets 10.

only_standard_fds() {
  local fd
  for fd in /proc/$BASHPID/fd/*; do
    fd=${fd##*/}
    [ "$fd" -le 2 ] || exec {fd}>&-
  done
}
