#!/usr/bin/env bash
# Builds the benchmarks (RelWithDebInfo, build/bench) and runs them all:
# start-up time and peak memory of the game against an empty Qt window under
# Xvfb, one trade click against a bare list rebuild, and the core rules
# against raw library calls. Prints one markdown table with ratios and
# targets; the raw results stay in build/bench/results/.
#   scripts/bench.sh            full runs
#   BENCH_QUICK=1 scripts/bench.sh   fewer repetitions, for a quick look
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/bench
out=$build/results

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target mercavela empty_window text_window action_bench core_bench
mkdir -p "$out"

game=$(find "$build" -name mercavela -type f -perm -u+x | head -n 1)
empty=$(find "$build" -name empty_window -type f -perm -u+x | head -n 1)
text=$(find "$build" -name text_window -type f -perm -u+x | head -n 1)
action=$(find "$build" -name action_bench -type f -perm -u+x | head -n 1)
core=$(find "$build" -name core_bench -type f -perm -u+x | head -n 1)
probe=$root/bench/startup-probe.sh

runs=20
memory_runs=10
repetitions=5
if [ -n "${BENCH_QUICK:-}" ]; then
  runs=5
  memory_runs=3
  repetitions=2
fi

# Start-up, under its own X server with no window manager.
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" env QT_QPA_PLATFORM=xcb bash -c '
  set -euo pipefail
  hyperfine --warmup 3 --runs "$1" --style basic --export-json "$2/startup.json" \
    -n mercavela "$3 Mercavela $4" -n empty "$3 empty $5" -n text "$3 text $7"
  rm -f "$2/memory-mercavela.txt" "$2/memory-empty.txt" "$2/memory-text.txt"
  for _ in $(seq "$6"); do
    MEMORY_LOG="$2/memory-mercavela.txt" "$3" Mercavela "$4"
    MEMORY_LOG="$2/memory-empty.txt" "$3" empty "$5"
    MEMORY_LOG="$2/memory-text.txt" "$3" text "$7"
  done
' bench "$runs" "$out" "$probe" "$game" "$empty" "$memory_runs" "$text"

# One action and the core, each repeated; the table takes the medians.
QT_QPA_PLATFORM=offscreen "$action" --benchmark_repetitions="$repetitions" \
  --benchmark_report_aggregates_only=true --benchmark_out="$out/action.json" --benchmark_out_format=json
"$core" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/core.json" --benchmark_out_format=json

/usr/bin/python3 - "$out" <<'PY' | tee "$out/table.md"
import json, statistics, subprocess, sys
out = sys.argv[1]

def median_of(path, name):
    data = json.load(open(f"{out}/{path}"))
    for b in data["benchmarks"]:
        if b["name"] == f"{name}_median":
            scale = {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]
            return b["real_time"] * scale
    raise SystemExit(f"no median for {name}")

startup = {r["command"]: r for r in json.load(open(f"{out}/startup.json"))["results"]}
memory = {}
for name in ("mercavela", "empty", "text"):
    values = [int(line) for line in open(f"{out}/memory-{name}.txt") if line.strip().isdigit()]
    memory[name] = statistics.median(values)

def ns(value):
    return f"{value / 1000:.2f} µs" if value >= 1000 else f"{value:.1f} ns"

def verdict(ratio, target):
    return "met" if ratio <= target else "missed"

rows = []
t_game, t_empty = startup["mercavela"]["median"], startup["empty"]["median"]
r = t_game / t_empty
rows.append(("Start-up to first frame (median of hyperfine runs)", f"{t_game*1000:.1f} ms",
             f"{t_empty*1000:.1f} ms (empty QWidget 559x335)", r, 1.10))
t_text = startup["text"]["median"]
rows.append(("Start-up to first frame, against a window with one line of text", f"{t_game*1000:.1f} ms",
             f"{t_text*1000:.1f} ms (the same window with one QLabel)", t_game / t_text, 1.10))
r = memory["mercavela"] / memory["empty"]
rows.append(("Peak RSS at first frame (median)", f"{memory['mercavela']/1024:.1f} MiB",
             f"{memory['empty']/1024:.1f} MiB (empty QWidget 559x335)", r, 1.10))
rows.append(("Peak RSS at first frame, against a window with one line of text", f"{memory['mercavela']/1024:.1f} MiB",
             f"{memory['text']/1024:.1f} MiB (the same window with one QLabel)",
             memory["mercavela"] / memory["text"], 1.10))
buy = median_of("action.json", "BM_BuyClick")
idle = median_of("action.json", "BM_EmptyClick")
rebuild = median_of("action.json", "BM_ListRebuild")
r = (buy - idle) / rebuild
rows.append(("\"kaufen >>>\" click, the game's own work (click - empty click)", ns(buy - idle),
             f"{ns(rebuild)} (clear + 5/7 addItem on two lists)", r, 1.5))
rows.append(("\"kaufen >>>\" click through events, whole (for reference)", ns(buy),
             f"{ns(idle)} (same click on an unconnected button)", buy / idle, None))
draw, raw = median_of("core.json", "BM_DrawPrices"), median_of("core.json", "BM_RawDraws")
rows.append(("DrawPrices (5 goods)", ns(draw), f"{ns(raw)} (5 raw mt19937 draws, same scaling)", draw / raw, 1.2))
parse, fc = median_of("core.json", "BM_ParseQuantity"), median_of("core.json", "BM_FromChars")
rows.append(("ParseQuantity, decimal texts", ns(parse), f"{ns(fc)} (std::from_chars)", parse / fc, 2.0))

cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
cores = subprocess.run(["nproc"], capture_output=True, text=True).stdout.strip()
qt = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "qt6-base-dev"], capture_output=True, text=True).stdout
print(f"Machine: {cores} cores (nproc), CPU {cpu}, Qt {qt}, RelWithDebInfo\n")
print("| Measure | Mercavela | Baseline | Ratio | Target | |")
print("|---|---|---|---|---|---|")
for name, mine, base, ratio, target in rows:
    target_text = f"≤ {target:.2f}×" if target else "–"
    result = verdict(ratio, target) if target else ""
    print(f"| {name} | {mine} | {base} | {ratio:.2f}× | {target_text} | {result} |")
PY
