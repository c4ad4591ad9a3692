#!/usr/bin/env bash
# Builds the benchmarks (RelWithDebInfo, build/bench) and runs them all:
# start-up time and peak memory of the game against an empty Qt window and
# the same window with one line of text, a hostile paste into the quantity
# box, both under Xvfb inside one session bus as on a desktop, one trade click
# against a bare list rebuild, and the core rules against raw library calls.
# Prints one markdown table with ratios, spreads and targets; the raw results
# stay in build/bench/results/.
#   scripts/bench.sh                 full runs
#   BENCH_QUICK=1 scripts/bench.sh   fewer repetitions, for a quick look
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/bench
out=$build/results

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target mercavela empty_window text_window startup_probe paste_bench action_bench \
  core_bench
mkdir -p "$out"

game=$build/app/mercavela
empty=$build/bench/empty_window
text=$build/bench/text_window
probe=$build/bench/startup_probe
paste=$build/bench/paste_bench
action=$build/bench/action_bench
core=$build/bench/core_bench

rounds=40
pastes=5
repetitions=5
if [ -n "${BENCH_QUICK:-}" ]; then
  rounds=8
  pastes=2
  repetitions=2
fi

# Start-up and the paste, under their own X server with no window manager and
# inside one session bus: without a bus every Qt start would launch a D-Bus
# daemon of its own (and leave it behind), and its cost would land in the
# figures. Each round starts the three programs once, in an order that
# rotates, so a slow moment of the machine hits all three alike; each start
# gives the time until the program's own window is mapped and the program's
# peak memory then.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$runtime" dbus-run-session -- bash -c '
  set -euo pipefail
  out=$1 probe=$2 rounds=$3 pastes=$4 paste=$5
  shift 5
  programs=("$@")
  for _ in 1 2 3; do
    for program in "${programs[@]}"; do "$probe" "$program" >/dev/null; done
  done
  : >"$out/startup.jsonl"
  for round in $(seq 0 $((rounds - 1))); do
    for i in 0 1 2; do
      "$probe" "${programs[$(((round + i) % 3))]}" >>"$out/startup.jsonl"
    done
  done
  : >"$out/paste.jsonl"
  for _ in $(seq "$pastes"); do
    "$paste" 10000000 >>"$out/paste.jsonl"
  done
' bench "$out" "$probe" "$rounds" "$pastes" "$paste" "$game" "$text" "$empty" 2> >(grep -v -e "Failed to set fd limit" >&2)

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

def ns(value):
    return f"{value / 1000:.2f} µs" if value >= 1000 else f"{value:.1f} ns"

def verdict(ratio, target):
    return "met" if ratio <= target else "missed"

def quartiles(values):
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], statistics.median(values), q[2]

starts = {}
for line in open(f"{out}/startup.jsonl"):
    run = json.loads(line)
    name = run["program"].rsplit("/", 1)[-1]
    starts.setdefault(name, []).append(run)
time = {n: quartiles([r["mapped_ms"] for r in runs]) for n, runs in starts.items()}
cpu_ms = {n: statistics.median(r["cpu_ms"] for r in runs) for n, runs in starts.items()}
memory = {n: quartiles([r["peak_kib"] / 1024 for r in runs]) for n, runs in starts.items()}
runs = len(starts["mercavela"])

def spread(q, unit):
    return f"{q[1]:.1f} {unit} (IQR {q[0]:.1f}–{q[2]:.1f})"

def ratio_spread(game, base):
    # The ratio of the medians, and the middle half of the ratios within
    # each round, which shows how far the ratio itself can be trusted.
    per_round = quartiles([g / b for g, b in zip(game, base)])
    return f"(rounds {per_round[0]:.2f}–{per_round[2]:.2f})"

rows = []
names = {"empty_window": "empty QWidget 559x335", "text_window": "the same window with one QLabel"}
for base in ("empty_window", "text_window"):
    g, b = time["mercavela"], time[base]
    rows.append((f"Start-up until the window is mapped, median of {runs} runs",
                 f"{spread(g, 'ms')}; CPU {cpu_ms['mercavela']:.1f} ms",
                 f"{spread(b, 'ms')}; CPU {cpu_ms[base]:.1f} ms; {names[base]}", g[1] / b[1],
                 ratio_spread([r["mapped_ms"] for r in starts["mercavela"]],
                              [r["mapped_ms"] for r in starts[base]]), 1.10))
for base in ("empty_window", "text_window"):
    g, b = memory["mercavela"], memory[base]
    rows.append((f"Peak RSS when the window is mapped, median of {runs} runs", spread(g, "MiB"),
                 f"{spread(b, 'MiB')}, {names[base]}", g[1] / b[1],
                 ratio_spread([r["peak_kib"] for r in starts["mercavela"]],
                              [r["peak_kib"] for r in starts[base]]), 1.10))

pastes = [json.loads(line) for line in open(f"{out}/paste.jsonl")]
dialog = statistics.median(p["dialog_s"] for p in pastes)
key = statistics.median(p["key_s"] for p in pastes)
paste = statistics.median(p["paste_s"] for p in pastes)
growth = statistics.median((p["peak_kib"] - p["window_kib"]) * 1024 / p["bytes"] for p in pastes)
fits = all(p["dialog_w"] <= p["screen_w"] and p["dialog_h"] <= p["screen_h"] for p in pastes)
n = len(pastes)
rows.append((f"10 MB pasted into the quantity box: click until the error dialog is on screen, median of {n}",
             f"{dialog*1000:.1f} ms", f"100 ms (limit); dialog within the screen: {'yes' if fits else 'NO'}",
             dialog / 0.1, "", 1.0))
rows.append((f"The same: one key press into the full box (32767 characters), repaint included",
             f"{key*1000:.1f} ms", "100 ms (limit)", key / 0.1, "", 1.0))
rows.append((f"The same: the paste itself (Ctrl+V until repainted), for reference",
             f"{paste*1000:.1f} ms", "–", None, "", None))
rows.append((f"The same: peak RSS above the shown window, per byte of text",
             f"{growth:.2f} B", "the text itself, 1 B a byte (the clipboard holds it as UTF-16, 2 B)", growth, "", 4.0))
buy = median_of("action.json", "BM_BuyClick")
idle = median_of("action.json", "BM_EmptyClick")
rebuild = median_of("action.json", "BM_ListRebuild")
r = (buy - idle) / rebuild
rows.append(("\"kaufen >>>\" click, the game's own work (click - empty click)", ns(buy - idle),
             f"{ns(rebuild)} (clear + 5/7 addItem on two lists)", r, "", 1.5))
rows.append(("\"kaufen >>>\" click through events, whole (for reference)", ns(buy),
             f"{ns(idle)} (same click on an unconnected button)", buy / idle, "", None))
draw, raw = median_of("core.json", "BM_DrawPrices"), median_of("core.json", "BM_RawDraws")
rows.append(("DrawPrices (5 goods)", ns(draw), f"{ns(raw)} (5 raw mt19937 draws, same scaling)", draw / raw, "", 1.2))
parse, fc = median_of("core.json", "BM_ParseQuantity"), median_of("core.json", "BM_FromChars")
rows.append(("ParseQuantity, decimal texts", ns(parse), f"{ns(fc)} (std::from_chars)", parse / fc, "", 2.0))

cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
cores = subprocess.run(["nproc"], capture_output=True, text=True).stdout.strip()
qt = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "qt6-base-dev"], capture_output=True, text=True).stdout
print(f"Machine: {cores} cores (nproc), CPU {cpu}, Qt {qt}, RelWithDebInfo\n")
print("| Measure | Mercavela | Baseline | Ratio | Target | |")
print("|---|---|---|---|---|---|")
for name, mine, base, ratio, ratio_note, target in rows:
    target_text = f"≤ {target:.2f}×" if target else "–"
    ratio_text = f"{ratio:.2f}× {ratio_note}".strip() if ratio is not None else "–"
    result = verdict(ratio, target) if target else ""
    print(f"| {name} | {mine} | {base} | {ratio_text} | {target_text} | {result} |")
PY
