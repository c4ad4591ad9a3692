#!/usr/bin/env bash
# The game on the other Debian release: on Debian 12 (bookworm) in Debian 13
# (trixie), on Debian 13 in Debian 12. It runs there what can fail there in
# its own way: the build against that release's Qt and compiler, the slow
# widget tests on it (the long play, the session under valgrind), and the
# end-to-end tests on that release's desktop (Xvfb, Openbox, Orca, weston).
# The other unit and widget tests are the package's own, which sbuild runs
# in the package's build on that release (packaging.buildd_RELEASE); the
# installed package is played there by packaging.autopkgtest_RELEASE. The
# sanitizer suite and the fuzzer are the same code on the same rules, run
# here.
#
# The root is that release's cached tarball (scripts/debian-tarball.sh)
# with the project's packages installed by scripts/install-deps.sh,
# unpacked into build/other-release/root and brought up to date there (and
# written back into the tarball where that installed anything), with the
# checkout in /src/mercavela. Each step runs in a PID and mount namespace of
# its own (scripts/in-root.sh): when the step ends, or this script, every
# process in it ends and its mounts go with it. The build compiles through
# the machine's compiler cache (scripts/compiler-cache.sh), which is mounted
# into the root.
#
# Needs root. Skips (exit 77) only when the mirror cannot be reached; where
# CI=true that fails instead.
#
#   bash scripts/other-release.sh [--suite-after FILE]
# With --suite-after the tests wait, once the build is done, until FILE
# exists: scripts/test.sh starts this run early, so that the root and the
# build overlap its own work, and lets the tests start when it is ready.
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
started=$(date +%s)
phase_start=$started
# shellcheck source-path=SCRIPTDIR source=heavy.sh
. scripts/heavy.sh
# shellcheck source-path=SCRIPTDIR source=compiler-cache.sh
. scripts/compiler-cache.sh

fail() {
  echo "other-release: FAIL: $*" >&2
  exit 1
}
phase() {
  local now
  now=$(date +%s)
  echo "other-release: $1 took $((now - phase_start)) s"
  phase_start=$now
}
[ "$(id -u)" -eq 0 ] || fail "needs root to unpack the root and to enter it"

release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
case "$release" in
  bookworm) other=trixie ;;
  trixie) other=bookworm ;;
  *) fail "this machine runs '$release'; the other release is known for bookworm and trixie only" ;;
esac

out=$source_dir/build/other-release
root=$out/root
mkdir -p "$out"
# The unpacked root goes on every way out; one a killed run left goes now.
# Nothing is mounted in it outside a step's namespace.
clean_up() {
  rm -rf --one-file-system "$root"
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
clean_up

echo "other-release: step: the $other root"
# On Debian 12 the Windows build works in a Debian 13 root too: both are
# unpacked from one tarball with what each needs, so that a first run makes
# one root of Debian 13, not two.
setup=(--setup scripts/install-deps.sh)
[ "$other" != trixie ] || setup+=(--with-windows)
status=0
tarball=$(bash scripts/debian-tarball.sh --unpack "$root" "$other" apt "${setup[@]}") ||
  status=$?
[ $status -eq 0 ] || exit $status
phase "the $other root, up to date ($(du -sh "$tarball" | cut -f1) tarball)"

# The checkout as it is, without its builds.
mkdir -p "$root/src/mercavela"
tar -C "$source_dir" --exclude=./build --exclude=./.git --exclude='__pycache__' -cf - . |
  tar -C "$root/src/mercavela" -xf -

# The compiler cache of the root's compiler, under the same directory as
# the machine's own.
mkdir -p "$compiler_cache_dir"
cache_env=(--bind "$compiler_cache_dir" --env "CCACHE_DIR=$compiler_cache_dir"
  --env CCACHE_BASEDIR=/src/mercavela --env CCACHE_NOHASHDIR=true --env CCACHE_MAXSIZE=4G
  --env CMAKE_CXX_COMPILER_LAUNCHER=ccache)

# step NAME COMMAND: runs COMMAND in the checkout in the root, in a
# namespace of its own (scripts/in-root.sh), with its output in NAME.log here
# and its tail on failure.
step() {
  local name=$1 status=0
  shift
  echo "other-release: step: $name"
  bash scripts/in-root.sh "$root" "${cache_env[@]}" -- bash -c "cd /src/mercavela && $*" \
    >"$out/$name.log" 2>&1 </dev/null || status=$?
  if [ $status -ne 0 ]; then
    tail -n 60 "$out/$name.log"
    fail "$name in the $other root failed (exit $status; log $out/$name.log)"
  fi
}

heavy_begin "the $other build"
step configure cmake --preset default -DMERCAVELA_REQUIRE_TEST_TOOLS=ON
step build cmake --build --preset default
heavy_end
phase "build (optimised)"
if [ -n "$go_file" ]; then
  parent=$PPID
  while [ ! -e "$go_file" ]; do
    kill -0 "$parent" 2>/dev/null || fail "the command that started this run has ended"
    sleep 2
  done
  phase "waiting for the suites on $release"
fi
# The slow widget tests two at a time, then the end-to-end tier's desktops
# one by one.
step ctest ctest --preset default -L "'^slow$'" --parallel 2 '&&' \
  ctest --preset default -L "'^e2e$'"
grep -E 'tests passed|tests failed|Total Test time' "$out/ctest.log" | sed 's/^/other-release: /'
phase "ctest (slow widget tests, e2e)"
echo "other-release: passed on $other in $(($(date +%s) - started)) s"
