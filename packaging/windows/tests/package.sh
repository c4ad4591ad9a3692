# shellcheck shell=sh
# Sourced by the Windows package's tests: fail, a scratch directory $tmp that
# goes on every way out (after the test's own clean_up, when it has one), and
#   make_package CPACK CPACK_CONFIG GENERATOR
# which runs cpack with GENERATOR (ZIP, NSIS) on the build's CPack
# configuration into $tmp/out and sets $package to the one file it made,
# checking its name.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
tmp=$(mktemp -d)
clean_up() { :; }
trap 'clean_up; rm -rf "$tmp"' EXIT
trap 'exit 1' HUP INT TERM

make_package() {
  "$1" -G "$3" --config "$2" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log"; fail "cpack -G $3 failed"; }
  set -- "$tmp"/out/mercavela-*
  if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    fail "expected one package, got: $*"
  fi
  package=$1
  case "$(basename "$package")" in
    mercavela-1.0.0-windows-x86_64.zip | mercavela-1.0.0-windows-x86_64.exe) ;;
    *) fail "the package is named $(basename "$package")" ;;
  esac
}
