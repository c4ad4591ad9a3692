#!/usr/bin/env bash
# Builds the benchmarks (cmake preset default, RelWithDebInfo) and runs them
# all: start-up time and peak memory of the game against an empty Qt window,
# the same window with one line of text and with three lines in the game's
# three faces, a hostile paste into the quantity box, both under Xvfb inside
# one session bus as on a desktop, one trade click against a bare list
# rebuild, and the core rules against raw library calls. Start-up is also
# counted in instructions (callgrind), which a busy machine does not move.
# Prints one markdown table with ratios, spreads and targets
# (scripts/bench_report.py); the raw results stay in
# build/default/bench/results/.
#   scripts/bench.sh                 full runs
#   BENCH_QUICK=1 scripts/bench.sh   fewer repetitions, for a quick look
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/default
out=$build/bench/results

cmake --preset default >/dev/null
cmake --build --preset default --target mercavela empty_window text_window fonts_window startup_probe \
  paste_bench action_bench core_bench
mkdir -p "$out"

game=$build/app/mercavela
probe=$build/bench/startup_probe
paste=$build/bench/paste_bench
action=$build/bench/action_bench
core=$build/bench/core_bench
baselines=("$build/bench/fonts_window" "$build/bench/text_window" "$build/bench/empty_window")

rounds=40
counts=3
pastes=5
repetitions=5
if [ -n "${BENCH_QUICK:-}" ]; then
  rounds=8
  counts=1
  pastes=2
  repetitions=2
fi

# Start-up and the paste (scripts/bench-session.sh), under their own X
# server with no window manager and inside one session bus: without a bus
# every Qt start would launch a D-Bus daemon of its own (and leave it
# behind), and its cost would land in the figures.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$runtime" dbus-run-session -- \
  bash "$root/scripts/bench-session.sh" "$out" "$probe" "$rounds" "$counts" "$pastes" "$paste" \
  "$game" "${baselines[@]}" 2> >(grep -v -e "Failed to set fd limit" >&2)

# One action and the core, each repeated; the table takes the medians.
QT_QPA_PLATFORM=offscreen "$action" --benchmark_repetitions="$repetitions" \
  --benchmark_report_aggregates_only=true --benchmark_out="$out/action.json" --benchmark_out_format=json
"$core" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/core.json" --benchmark_out_format=json

/usr/bin/python3 "$root/scripts/bench_report.py" "$out" | tee "$out/table.md"
