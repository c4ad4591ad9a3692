#!/usr/bin/env bash
# Installs what is missing, builds Mercavela and runs the whole test suite,
# tier by tier (the test presets): on the optimised build the unit, widget,
# end-to-end and fuzz tiers, then the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the packaging tier (the Debian package
# built, checked by lintian, reproduced by reprotest, built by sbuild,
# installed and played by autopkgtest, installed and purged by piuparts),
# which starts once both builds are done and runs beside the suites left.
# Alongside run two legs: the other Debian release (13 on Debian 12, 12 on
# Debian 13; scripts/other-release.sh), whose tests start once the suites
# here are over and run beside the packaging tier, and the Windows build
# with its zip, its installer and their tests under Wine (scripts/windows.sh;
# Qt for Windows is built the first time and then taken from its cache).
#
# The steps that take both cores (the builds, the packaging tier with its
# package builds and roots) take turns (scripts/heavy.sh): a leg's build
# waits while a package build runs here, and the other way round. The legs
# (their roots made by mmdebstrap, which keep one core busy, among them) and
# the suites that run beside the packaging tier run below it in priority,
# and a first build of Qt for Windows at the lowest. The tests' own time
# limits catch hangs, not a busy machine.
#
# Every test's tool must be there: the configure fails on a missing one
# rather than leave its test out. Prints the time of each part at the end.
# Stopped with Ctrl-C or a kill, it ends its current build or test run, the
# packaging tier and both legs at once, and with them every process and
# root they made.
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
legs=()
current=
report() {
  local status=$? leg
  trap - EXIT INT TERM HUP
  # The current step and each leg are process groups of their own: each
  # ends whole, and its own traps take its roots and Wine prefixes away.
  for leg in $current "${legs[@]}"; do
    kill -TERM -- "-$leg" 2>/dev/null || true
  done
  for leg in $current "${legs[@]}"; do
    wait "$leg" 2>/dev/null || true
  done
  echo
  echo "== test.sh: time of each part"
  for line in "${times[@]}"; do
    echo "   $line"
  done
  [ $status -eq 0 ] || echo "   (stopped with exit status $status)"
  echo "   $(printf '%-52s %5d s' "whole test command" $(($(date +%s) - started)))"
  exit $status
}
trap report EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

bash scripts/install-deps.sh
part "install-deps"

mkdir -p build
export MERCAVELA_HEAVY_LOCK=$PWD/build/heavy.lock
# shellcheck source-path=SCRIPTDIR source=heavy.sh
. scripts/heavy.sh
# shellcheck source-path=SCRIPTDIR source=compiler-cache.sh
. scripts/compiler-cache.sh
compiler_cache "$PWD"

# A command in a process group of its own, in this session. The kernel's
# autogroups (on in Debian's kernels) make each session a scheduling group:
# the processor is shared out between groups first, and a nice value counts
# only against the processes of the same session. SIGTTOU is ignored so
# that a group may still write to a terminal that stops background writers.
# shellcheck disable=SC2016 # perl's own variables
in_group=(perl -e '$SIG{TTOU} = "IGNORE"; setpgrp(0, 0) or die "setpgrp: $!\n";
  exec { $ARGV[0] } @ARGV or die "$ARGV[0]: $!\n"' --)
# What runs beside the packaging tier (the legs, the suites left) runs in a
# session of its own instead, whose scheduling group is set to nice 10: the
# group as a whole gets a tenth of what the tier gets where both want a
# core, however many processes it has, and the whole core where the tier
# leaves one idle. (A nice value for each of its processes does not do it:
# an end-to-end test is a display server, the program and the harness, and
# beside a package's compile they took half of its time.)
beside=(setsid sh -c 'echo 10 >/proc/self/autogroup 2>/dev/null || true; exec "$@"' sh)
# run [--beside] COMMAND...: runs COMMAND in a process group of its own
# (with --beside, beside the packaging tier) and waits for it; a signal to
# this script is handled at once, and ends the group.
run() {
  local status=0 group=("${in_group[@]}")
  if [ "$1" = --beside ]; then
    group=("${beside[@]}")
    shift
  fi
  "${group[@]}" "$@" </dev/null &
  current=$!
  wait "$current" || status=$?
  current=
  return $status
}
# leg NAME LOG [--first] COMMAND...: starts COMMAND beside the packaging
# tier (or with --first, as the packaging tier itself), in a process group
# of its own, its output in LOG.
leg() {
  local name=$1 log=$2 group=("${beside[@]}")
  shift 2
  if [ "$1" = --first ]; then
    group=("${in_group[@]}")
    shift
  fi
  "${group[@]}" "$@" >"$log" 2>&1 </dev/null &
  legs+=($!)
  echo "== test.sh: started $name (log: $log)"
}
# follow TITLE LOG LEG STARTED PART: prints LOG from its start and as it
# grows until LEG ends, then the time of PART (the leg's own: from STARTED
# until it last wrote to LOG), and stops here where the leg failed.
follow() {
  local status=0
  echo "== test.sh: $1"
  tail -n +1 -f "$2" --pid="$3" &
  wait "$3" || status=$?
  sleep 1
  part "$5: what was left ($(($(stat -c %Y "$2") - $4)) s of its own)"
  [ $status -eq 0 ] || exit $status
}
other_log=build/other-release.log
go=build/other-release.go
rm -f "$go"
leg "the run on the other Debian release" "$other_log" bash scripts/other-release.sh --suite-after "$go"
other=${legs[-1]}
windows_log=build/windows.log
windows_started=$(date +%s)
leg "the Windows build and its tests under Wine" "$windows_log" bash scripts/windows.sh --test
windows=${legs[-1]}

heavy_begin "the optimised build"
run cmake --preset default -DMERCAVELA_REQUIRE_TEST_TOOLS=ON
run cmake --build --preset default
heavy_end
part "optimised build"
# The unit and widget tiers two at a time.
run ctest --preset default --label-regex '^(unit|widget)$' --parallel 2
part "optimised suite: unit, widget"

# The end-to-end tier (its desktops one by one) and the fuzzer's minute on
# one core from here on, their output in a log of their own: they need no
# turn among the heavy steps, and beside them, below them in priority
# (beside, above), they take what the sanitizer build and then the
# packaging tier leave idle.
suites_log=build/e2e-fuzz.log
suites_started=$(date +%s)
leg "the end-to-end tier and the fuzzer" "$suites_log" bash -c \
  "ctest --preset default --label-regex '^e2e\$' && ctest --preset default --label-regex '^fuzz\$'"
suites=${legs[-1]}

heavy_begin "the sanitizer build"
run cmake --preset asan -DMERCAVELA_REQUIRE_TEST_TOOLS=ON
run cmake --build --preset asan
heavy_end
part "sanitizer build"

# The packaging tier from here on, in the heavy steps' turn: its tests share
# the machine's cores, two each, and no leg builds meanwhile. Half of its
# time goes to steps that keep one core busy (apt and dpkg in the roots,
# the packages' compression, the installed game's play), so the suites that
# are left run beside it and take the other: the end-to-end tier and the
# fuzzer (begun above), the sanitizer suite, then the other release's
# tests, whose desktops do not meet this release's. They run below the
# package tests (beside, above), so that the tier goes on at nearly its own
# pace and they take the core it leaves idle. (At the same priority they took half of its compiles' time
# early on and left the idle core idle for the tier's second half: 953 s on
# two cores, the tier 876 s of it.)
packaging_log=build/packaging.log
packaging_started=$(date +%s)
leg "the packaging tier" "$packaging_log" --first \
  bash -c '. scripts/heavy.sh && heavy_begin "the packaging tier" && exec ctest --preset packaging' test
packaging=${legs[-1]}
follow "the end-to-end tier and the fuzzer" "$suites_log" "$suites" "$suites_started" "e2e, fuzz"
run --beside ctest --preset asan --label-exclude '^e2e$' --parallel 2
run --beside ctest --preset asan --label-regex '^e2e$'
part "sanitizer suite (beside the packaging tier)"
touch "$go"

follow "the packaging tier" "$packaging_log" "$packaging" "$packaging_started" "packaging tier"

echo "== test.sh: the run on the other Debian release"
status=0
tail -n +1 -f "$other_log" --pid="$other" &
wait "$other" || status=$?
sleep 1
if [ $status -eq 77 ]; then
  part "other Debian release (SKIPPED: mirror unreachable)"
else
  part "other Debian release: its tests (and what was left)"
  [ $status -eq 0 ] || exit $status
fi

echo "== test.sh: the Windows build and its tests under Wine"
status=0
wait "$windows" || status=$?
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
