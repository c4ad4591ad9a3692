#!/usr/bin/env bash
# Installs what is missing, builds Mercavela and runs the whole test suite:
# the optimised build with a bounded run of the quantity fuzzer, the same
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer, and both
# suites once more inside a fresh root of the other Debian release (13 on
# Debian 12, 12 on Debian 13; scripts/other-release.sh), and the Windows build
# with its zip, its installer and their tests under Wine (scripts/windows.sh;
# Qt for Windows is built the first time and then taken from its cache).
# Every test's tool must be there: the configure fails on a missing one
# rather than leave its test out. Prints the time of each part at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

times=()
started=$(date +%s)
part_start=$started
# part NAME: the time since the previous part ended, under NAME.
part() {
  local now
  now=$(date +%s)
  times+=("$(printf '%-52s %5d s' "$1" $((now - part_start)))")
  part_start=$now
}
other=
windows=
report() {
  local status=$? line
  if [ -n "$other" ]; then
    kill "$other" 2>/dev/null || true
    wait "$other" 2>/dev/null || true
  fi
  # The whole Windows leg at once: a build or a test it runs in the
  # foreground would otherwise go on to its end before the leg stops.
  if [ -n "$windows" ]; then
    kill -TERM -- "-$windows" 2>/dev/null || true
    wait "$windows" 2>/dev/null || true
  fi
  echo
  echo "== test.sh: time of each part"
  for line in "${times[@]}"; do
    echo "   $line"
  done
  [ $status -eq 0 ] || echo "   (stopped with exit status $status)"
  echo "   $(printf '%-52s %5d s' "whole test command" $(($(date +%s) - started)))"
}
trap report EXIT

bash scripts/install-deps.sh
part "install-deps"

# The other Debian release: its root, downloads and build run alongside the
# suites here; its own suite starts once they are over, so the end-to-end
# tests of the two do not share the processor.
mkdir -p build
other_log=build/other-release.log
go=build/other-release.go
rm -f "$go"
bash scripts/other-release.sh --suite-after "$go" >"$other_log" 2>&1 &
other=$!
echo "== test.sh: the run on the other Debian release has started (log: $other_log)"

# The Windows leg runs alongside from here to the end, below the suites here
# in priority, in a process group of its own; its tests are Wine's own
# programs on displays of their own.
windows_log=build/windows.log
windows_started=$(date +%s)
setsid nice -n 10 bash scripts/windows.sh --test >"$windows_log" 2>&1 &
windows=$!
echo "== test.sh: the Windows build and its tests under Wine have started (log: $windows_log)"

cmake --preset default -DMERCAVELA_REQUIRE_TEST_TOOLS=ON
cmake --build --preset default
part "optimised build"
ctest --preset default
part "optimised suite"

cmake --preset asan -DMERCAVELA_REQUIRE_TEST_TOOLS=ON
cmake --build --preset asan
part "sanitizer build"
ctest --preset asan
part "sanitizer suite"

echo "== test.sh: the run on the other Debian release"
touch "$go"
status=0
tail -n +1 -f "$other_log" --pid="$other" &
wait "$other" || status=$?
other=
sleep 1
if [ $status -eq 77 ]; then
  part "other Debian release (SKIPPED: mirror unreachable)"
else
  part "other Debian release: its suite (and what was left)"
  [ $status -eq 0 ] || exit $status
fi

echo "== test.sh: the Windows build and its tests under Wine"
status=0
wait "$windows" || status=$?
windows=
# Its own time: it ended when it last wrote to its log.
windows_took=$(($(stat -c %Y "$windows_log") - windows_started))
grep -E '^windows(-qt)?: ' "$windows_log" || true
if [ $status -eq 77 ]; then
  part "Windows leg (SKIPPED: mirror unreachable)"
elif [ $status -ne 0 ]; then
  tail -n 80 "$windows_log"
  part "Windows leg: FAILED after $windows_took s (log: $windows_log)"
  exit $status
else
  part "Windows leg: what was left ($windows_took s of its own)"
fi
