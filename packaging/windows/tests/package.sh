# shellcheck shell=sh
# Sourced by the Windows package's tests: fail, and a scratch directory $tmp
# that goes on every way out (after the test's own clean_up, when it has
# one).

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
tmp=$(mktemp -d)
clean_up() { :; }
trap 'clean_up; rm -rf "$tmp"' EXIT
trap 'exit 1' HUP INT TERM
