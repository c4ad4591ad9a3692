#!/usr/bin/env bash
# The test suite on the other Debian release: on Debian 12 (bookworm) inside a
# fresh minimal Debian 13 (trixie) root, on Debian 13 inside a fresh Debian 12
# root, made by debootstrap from this machine's own Debian mirror. In the root
# it does what a new contributor would: scripts/install-deps.sh, the optimised
# and the sanitizer build, and the whole suite of each (the optimised one with
# the clean-system package test, which then builds a root of that release
# inside this one). scripts/test.sh runs it after the suites on this machine.
#
# Needs root. Skips (exit 77) only when the mirror cannot be reached; where
# CI=true that fails instead. The root lives in build/other-release/ and is
# unmounted and removed on every way out; the suite's log stays next to it.
#
#   bash scripts/other-release.sh [--suite-after FILE]
# With --suite-after the suite waits, once the build is done, until FILE
# exists: scripts/test.sh starts this run at its beginning, so the downloads
# and the build overlap its own suites, and lets the suite start once those
# are over.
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
# shellcheck source-path=SCRIPTDIR source=debian-root.sh
. scripts/debian-root.sh

release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
case "$release" in
  bookworm) other=trixie ;;
  trixie) other=bookworm ;;
  *) fail "this machine runs '$release'; the other release is known for bookworm and trixie only" ;;
esac

out=$source_dir/build/other-release
debian_root_begin "$out"

# The mirror: this machine's own suites, named for the other release.
debian_root_mirror "$other" "$release"
echo "other-release: $release here, so the suite runs in $other, from $mirror"

debian_root_make 600
phase "debootstrap (minbase $other, $(du -sh --one-file-system "$root" | cut -f1))"
debian_root_mount proc sys dev
in_root+=("CI=${CI:-}")

# The checkout as it is, without its builds.
debian_root_copy_checkout "$source_dir" /src/mercavela

# step NAME SECONDS COMMAND: a step of the suite in the root, its output in
# NAME.log here and its tail on failure.
step() {
  local name=$1 limit=$2 status=0
  shift 2
  run "$limit" "$out/$name.log" "${in_root[@]}" bash -c "cd /src/mercavela && $*" || status=$?
  if [ $status -ne 0 ]; then
    tail -n 60 "$out/$name.log"
    if [ "$name" = install-deps ] && download_failed "$out/$name.log"; then
      skip "apt in the $other root could not download from $mirror"
    fi
    fail "$name in the $other root failed (exit $status; log $out/$name.log)"
  fi
}

step install-deps 1200 bash scripts/install-deps.sh
grep -E '^[0-9]+ upgraded, [0-9]+ newly installed' "$out/install-deps.log" | sed 's/^/other-release: /'
phase "install-deps in $other"
step configure 300 cmake --preset default -DMERCAVELA_REQUIRE_TEST_TOOLS=ON
phase "configure"
step build 2400 cmake --build --preset default
phase "build (optimised)"
step asan-configure 300 cmake --preset asan -DMERCAVELA_REQUIRE_TEST_TOOLS=ON
step asan-build 2400 cmake --build --preset asan
phase "build (sanitizer)"
if [ -n "$go_file" ]; then
  parent=$PPID
  while [ ! -e "$go_file" ]; do
    kill -0 "$parent" 2>/dev/null || fail "the command that started this run has ended"
    sleep 2
  done
  phase "waiting for the suites on $release"
fi
step ctest 2400 ctest --preset default
grep -E 'tests passed|tests failed|Total Test time' "$out/ctest.log" | sed 's/^/other-release: /'
phase "ctest (optimised)"
step asan-ctest 2400 ctest --preset asan
grep -E 'tests passed|tests failed|Total Test time' "$out/asan-ctest.log" | sed 's/^/other-release: /'
phase "ctest (sanitizer)"
echo "other-release: the suite passed on $other in $(($(date +%s) - started)) s"
