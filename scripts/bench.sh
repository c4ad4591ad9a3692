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

# Start-up and the paste, under their own X server with no window manager and
# inside one session bus: without a bus every Qt start would launch a D-Bus
# daemon of its own (and leave it behind), and its cost would land in the
# figures. Each round starts every program once, in an order that rotates, so
# a slow moment of the machine hits them all alike; each start gives the time
# until the program's own window is mapped and the program's peak memory then.
# Then each program starts a few times more under callgrind, through the same
# probe, for the instructions it runs until its window is mapped.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$runtime" dbus-run-session -- bash -c '
  set -euo pipefail
  out=$1 probe=$2 rounds=$3 counts=$4 pastes=$5 paste=$6
  shift 6
  programs=("$@")
  n=${#programs[@]}
  for _ in 1 2 3; do
    for program in "${programs[@]}"; do "$probe" "$program" >/dev/null; done
  done
  : >"$out/startup.jsonl"
  for round in $(seq 0 $((rounds - 1))); do
    for i in $(seq 0 $((n - 1))); do
      "$probe" "${programs[$(((round + i) % n))]}" >>"$out/startup.jsonl"
    done
  done
  rm -rf "$out/callgrind"
  mkdir -p "$out/callgrind"
  : >"$out/instructions.jsonl"
  for round in $(seq "$counts"); do
    for program in "${programs[@]}"; do
      name=${program##*/}
      counted=$out/callgrind/$name.$round.out
      STARTUP_PROBE_TIMEOUT_S=300 "$probe" valgrind --tool=callgrind --callgrind-out-file="$counted" \
        "$program" >/dev/null 2>&1
      instructions=$(awk "/^(summary|totals):/ { print \$2; exit }" "$counted")
      echo "{\"program\": \"$name\", \"instructions\": $instructions}" >>"$out/instructions.jsonl"
    done
  done
  : >"$out/paste.jsonl"
  for _ in $(seq "$pastes"); do
    "$paste" 10000000 >>"$out/paste.jsonl"
  done
' bench "$out" "$probe" "$rounds" "$counts" "$pastes" "$paste" "$game" "${baselines[@]}" \
  2> >(grep -v -e "Failed to set fd limit" >&2)

# One action and the core, each repeated; the table takes the medians.
QT_QPA_PLATFORM=offscreen "$action" --benchmark_repetitions="$repetitions" \
  --benchmark_report_aggregates_only=true --benchmark_out="$out/action.json" --benchmark_out_format=json
"$core" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/core.json" --benchmark_out_format=json

/usr/bin/python3 "$root/scripts/bench_report.py" "$out" | tee "$out/table.md"
