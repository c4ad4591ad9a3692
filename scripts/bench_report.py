#!/usr/bin/env python3
"""The benchmark table: reads the raw results scripts/bench.sh leaves in a
directory and prints one markdown table with ratios, spreads and targets.

    python3 scripts/bench_report.py <results directory>

The directory holds startup.jsonl and paste.jsonl (one JSON object a line, from
bench/startup_probe and bench/paste_bench), instructions.jsonl (the
instructions of each start until the window is mapped, counted by callgrind)
and action.json and core.json (Google Benchmark's JSON output with
repetitions); startup.jsonl also holds the starts of the peers, other games
from Debian, and windows.jsonl, where there is one, the starts of the Windows
build under Wine (scripts/bench-windows.sh).
"""
import json
import statistics
import subprocess
import sys

# The start-up baselines, each measured in the same rounds as the game, with
# the most the game may take over it in time and memory, and in instructions.
# Against the window with the game's three faces, what is left is the game's
# own share.
BASELINES = (
    ("empty_window", "empty QWidget 559x335", 1.10, None),
    ("text_window", "the same window with one QLabel", 1.05, None),
    ("fonts_window", "the same window with three QLabels in the game's three faces", 1.05, 1.03),
)
GAME = "mercavela"
# The most instructions the game may run to its mapped window above the
# three-face window: half of the 6.2 M it ran in December 2026.
OWN_WORK_LIMIT = 3.1e6
# Other games from Debian, started in the same rounds; the one-label window
# shows how fast a window with text can start at all.
PEERS = ("gnome-mines", "dopewars", "picmi")


def median_of(out, path, name):
    with open(f"{out}/{path}") as results:
        data = json.load(results)
    for b in data["benchmarks"]:
        if b["name"] == f"{name}_median":
            scale = {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]
            return b["real_time"] * scale
    raise SystemExit(f"no median for {name}")


def ns(value):
    return f"{value / 1000:.2f} µs" if value >= 1000 else f"{value:.1f} ns"


def quartiles(values):
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], statistics.median(values), q[2]


def spread(q, unit):
    return f"{q[1]:.1f} {unit} (IQR {q[0]:.1f}–{q[2]:.1f})"


def ratio_spread(game, base):
    # The middle half of the ratios within each round (the game and the
    # baseline started one right after the other), which shows how far the
    # ratio of the medians can be trusted.
    per_round = quartiles([g / b for g, b in zip(game, base)])
    return f"(rounds {per_round[0]:.2f}–{per_round[2]:.2f})"


def read_starts(path):
    starts = {}
    with open(path) as lines:
        for line in lines:
            run = json.loads(line)
            starts.setdefault(run["program"].rsplit("/", 1)[-1], []).append(run)
    return starts


def icon_sizes(runs):
    """The icon sizes every run's window offered when it was mapped, as text."""
    offered = {tuple(r.get("icon_sizes", [])) for r in runs}
    if len(offered) != 1:
        return "differs from start to start: " + "; ".join(
            ", ".join(map(str, sizes)) or "none" for sizes in sorted(offered))
    sizes = offered.pop()
    return ", ".join(map(str, sizes)) + " px" if sizes else "none"


def startup_rows(out):
    starts = read_starts(f"{out}/startup.jsonl")
    runs = len(starts[GAME])

    def measure(key, scale=1.0):
        return {n: [r[key] / scale for r in starts[n]] for n in starts}

    mapped, peak = measure("mapped_ms"), measure("peak_kib", 1024)
    cpu = {n: statistics.median(r["cpu_ms"] for r in starts[n]) for n in starts}
    rows = []
    for base, name, target, _ in BASELINES:
        g, b = quartiles(mapped[GAME]), quartiles(mapped[base])
        rows.append((f"Start-up until the window is mapped, median of {runs} runs",
                     f"{spread(g, 'ms')}; CPU {cpu[GAME]:.1f} ms",
                     f"{spread(b, 'ms')}; CPU {cpu[base]:.1f} ms; {name}", g[1] / b[1],
                     ratio_spread(mapped[GAME], mapped[base]), target))
    counted = {}
    with open(f"{out}/instructions.jsonl") as lines:
        for line in lines:
            run = json.loads(line)
            counted.setdefault(run["program"], []).append(run["instructions"] / 1e6)
    counts = len(counted[GAME])
    for base, name, _, target in BASELINES:
        g, b = statistics.median(counted[GAME]), statistics.median(counted[base])
        rows.append((f"Start-up instructions until the window is mapped (callgrind), median of {counts}",
                     f"{g:.1f} M (runs {min(counted[GAME]):.1f}–{max(counted[GAME]):.1f})",
                     f"{b:.1f} M (runs {min(counted[base]):.1f}–{max(counted[base]):.1f}); {name}", g / b, "",
                     target))
    own = (statistics.median(counted[GAME]) - statistics.median(counted["fonts_window"])) * 1e6
    rows.append(("The game's own start-up work: its instructions above the three-face window's, medians",
                 f"{own / 1e6:.2f} M", f"{OWN_WORK_LIMIT / 1e6:.1f} M (limit)", own / OWN_WORK_LIMIT, "",
                 1.0))
    rows.append(("The icon the window offers the window manager when it is mapped (_NET_WM_ICON)",
                 icon_sizes(starts[GAME]), f"{icon_sizes(starts['fonts_window'])}, the three-face window",
                 None, "", None))
    for base, name, target, _ in BASELINES:
        g, b = quartiles(peak[GAME]), quartiles(peak[base])
        rows.append((f"Peak RSS when the window is mapped, median of {runs} runs", spread(g, "MiB"),
                     f"{spread(b, 'MiB')}, {name}", g[1] / b[1], ratio_spread(peak[GAME], peak[base]), target))
    return rows


def paste_rows(out):
    with open(f"{out}/paste.jsonl") as lines:
        pastes = [json.loads(line) for line in lines]
    dialog = statistics.median(p["dialog_s"] for p in pastes)
    key = statistics.median(p["key_s"] for p in pastes)
    paste = statistics.median(p["paste_s"] for p in pastes)
    growth = statistics.median((p["peak_kib"] - p["window_kib"]) * 1024 / p["bytes"] for p in pastes)
    fits = all(p["dialog_w"] <= p["screen_w"] and p["dialog_h"] <= p["screen_h"] for p in pastes)
    n = len(pastes)
    return [
        (f"10 MB pasted into the quantity box: click until the error dialog is on screen, median of {n}",
         f"{dialog * 1000:.1f} ms", f"100 ms (limit); dialog within the screen: {'yes' if fits else 'NO'}",
         dialog / 0.1, "", 1.0),
        ("The same: one key press into the full box (32767 characters), repaint included",
         f"{key * 1000:.1f} ms", "100 ms (limit)", key / 0.1, "", 1.0),
        ("The same: the paste itself (Ctrl+V until repainted), for reference", f"{paste * 1000:.1f} ms", "–",
         None, "", None),
        ("The same: peak RSS above the shown window, per byte of text", f"{growth:.2f} B",
         "the text itself, 1 B a byte (the clipboard holds it as UTF-16, 2 B)", growth, "", 4.0),
    ]


def windows_rows(out):
    """The Windows build's start-up under Wine against the same baselines
    built for Windows, from windows.jsonl if the run made one."""
    try:
        starts = read_starts(f"{out}/windows.jsonl")
    except FileNotFoundError:
        return []
    game = GAME + ".exe"
    runs = len(starts[game])
    mapped = {n: [r["mapped_ms"] for r in v] for n, v in starts.items()}
    peak = {n: [r["peak_kib"] / 1024 for r in v] for n, v in starts.items()}
    cpu = {n: statistics.median(r["cpu_ms"] for r in v) for n, v in starts.items()}
    wine = "under Wine, not on Windows"
    rows = []
    for base, name, _, _ in BASELINES:
        base = base + ".exe"
        g, b = quartiles(mapped[game]), quartiles(mapped[base])
        rows.append((f"Windows build {wine}: start-up until the window is mapped, median of {runs} runs",
                     f"{spread(g, 'ms')}; CPU {cpu[game]:.1f} ms",
                     f"{spread(b, 'ms')}; CPU {cpu[base]:.1f} ms; {name}, built for Windows", g[1] / b[1],
                     ratio_spread(mapped[game], mapped[base]), None))
    for base, name, _, _ in BASELINES[1:]:
        base = base + ".exe"
        g, b = quartiles(peak[game]), quartiles(peak[base])
        rows.append((f"Windows build {wine}: peak RSS when the window is mapped, median of {runs} runs",
                     spread(g, "MiB"), f"{spread(b, 'MiB')}, {name}, built for Windows", g[1] / b[1],
                     ratio_spread(peak[game], peak[base]), None))
    rows.append((f"Windows build {wine}: the icon Wine offers the window manager at the map",
                 icon_sizes(starts[game]), f"{icon_sizes(starts['fonts_window.exe'])}, the three-face window",
                 None, "", None))
    return rows


def peer_rows(out):
    """The peers against the game, each started in the same rounds."""
    starts = read_starts(f"{out}/startup.jsonl")
    mapped = {n: [r["mapped_ms"] for r in v] for n, v in starts.items()}
    rows = []
    for peer in PEERS:
        if peer not in starts:
            continue
        runs = starts[peer]
        q = quartiles(mapped[peer])
        rows.append((peer, f"{spread(q, 'ms')}", f"{statistics.median(r['cpu_ms'] for r in runs):.1f} ms",
                     f"{statistics.median(r['peak_kib'] for r in runs) / 1024:.1f} MiB",
                     f"{q[1] / statistics.median(mapped[GAME]):.2f}× {ratio_spread(mapped[peer], mapped[GAME])}",
                     f"{q[1] / statistics.median(mapped['text_window']):.2f}× "
                     f"{ratio_spread(mapped[peer], mapped['text_window'])}"))
    return rows


def click_and_core_rows(out):
    buy = median_of(out, "action.json", "BM_BuyClick")
    idle = median_of(out, "action.json", "BM_EmptyClick")
    rebuild = median_of(out, "action.json", "BM_ListRebuild")
    draw, raw = median_of(out, "core.json", "BM_DrawPrices"), median_of(out, "core.json", "BM_RawDraws")
    parse, fc = median_of(out, "core.json", "BM_ParseQuantity"), median_of(out, "core.json", "BM_FromChars")
    return [
        ("\"kaufen >>>\" click, the game's own work (click - empty click)", ns(buy - idle),
         f"{ns(rebuild)} (clear + 5/7 addItem on two lists)", (buy - idle) / rebuild, "", 1.5),
        ("\"kaufen >>>\" click through events, whole (for reference)", ns(buy),
         f"{ns(idle)} (same click on an unconnected button)", buy / idle, "", None),
        ("DrawPrices (5 goods)", ns(draw), f"{ns(raw)} (5 raw mt19937 draws, same scaling)", draw / raw, "", 1.2),
        ("ParseQuantity, decimal texts", ns(parse), f"{ns(fc)} (std::from_chars)", parse / fc, "", 2.0),
    ]


def machine(out):
    with open("/proc/cpuinfo") as info:
        cpu = next((l.split(":", 1)[1].strip() for l in info if l.startswith("model name")), "?")
    cores = subprocess.run(["nproc"], capture_output=True, text=True).stdout.strip()
    qt = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "qt6-base-dev"], capture_output=True,
                        text=True).stdout
    try:
        with open(f"{out}/load.txt") as load:
            loads = "; ".join(line.split("load average:")[-1].strip() for line in load if "load" in line)
    except FileNotFoundError:
        loads = "?"
    return (f"Machine: {cores} cores (nproc), CPU {cpu}, Qt {qt}, RelWithDebInfo; "
            f"load average (1, 5, 15 min) at the start and after each part: {loads}")


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: bench_report.py <results directory>")
    out = sys.argv[1]
    rows = startup_rows(out) + windows_rows(out) + paste_rows(out) + click_and_core_rows(out)
    print(machine(out) + "\n")
    print("| Measure | Mercavela | Baseline | Ratio | Target | |")
    print("|---|---|---|---|---|---|")
    for name, mine, base, ratio, ratio_note, target in rows:
        target_text = f"≤ {target:.2f}×" if target else "–"
        # A third decimal where two would hide which side of the target it is.
        digits = 3 if target and ratio is not None and round(ratio, 2) == target else 2
        ratio_text = f"{ratio:.{digits}f}× {ratio_note}".strip() if ratio is not None else "–"
        result = ("met" if ratio <= target else "missed") if target else ""
        print(f"| {name} | {mine} | {base} | {ratio_text} | {target_text} | {result} |")
    peers = peer_rows(out)
    if peers:
        print("\nThe peers, other games from Debian, started in the same rounds:\n")
        print("| Game | Start-up until the window is mapped | CPU | Peak RSS | Against Mercavela "
              "| Against the one-label window |")
        print("|---|---|---|---|---|---|")
        for row in peers:
            print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
