#!/usr/bin/env bash
# Builds the benchmarks (cmake preset default, RelWithDebInfo) and runs them
# all: start-up time and peak memory of the game against an empty Qt window,
# the same window with one line of text and with three lines in the game's
# three faces, and against other games from Debian (gnome-mines, dopewars,
# picmi, where installed), a hostile paste into the quantity box, both under
# Xvfb inside one session bus as on a desktop, one trade click against a
# bare list rebuild, and the core rules against raw library calls. Start-up
# is also counted in instructions (callgrind), which a busy machine does not
# move. Where scripts/windows.sh has made the Windows build, its start-up
# under Wine against the same three baselines built for Windows
# (scripts/bench-windows.sh). Prints one markdown table with ratios, spreads
# and targets, and one of the peers (scripts/bench_report.py); the raw
# results stay in build/default/bench/results/.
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
# Other games from Debian, started the same way: Debian installs them in
# /usr/games.
peers=()
for peer in gnome-mines dopewars picmi; do
  if [ -x "/usr/games/$peer" ]; then
    peers+=("/usr/games/$peer")
  else
    echo "bench: $peer is not installed, its row is left out (apt-get install $peer)" >&2
  fi
done

rounds=40
counts=5
pastes=5
repetitions=5
if [ -n "${BENCH_QUICK:-}" ]; then
  rounds=8
  counts=1
  pastes=2
  repetitions=2
fi

# Every program finds the same fonts, whatever else the machine has
# installed: those of a desktop with the game and nothing more, DejaVu (the
# desktop's default face) and Liberation. Each start reads the font database
# in, so its cost grows with every installed font (with Debian's Noto fonts
# a machine has 2,000 families, and a start runs four times the
# instructions): the figures of two machines, or of one machine before and
# after some package brought fonts along, could not be compared.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
{
  echo '<?xml version="1.0"?>'
  echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
  echo '<fontconfig>'
  for dir in /usr/share/fonts/truetype/{dejavu,liberation,liberation2,liberation-sans-narrow}; do
    [ ! -d "$dir" ] || echo "  <dir>$dir</dir>"
  done
  echo '  <cachedir>/var/cache/fontconfig</cachedir>'
  echo "  <cachedir>$runtime/fontconfig</cachedir>"
  echo '  <include ignore_missing="yes">/etc/fonts/conf.d</include>'
  echo '</fontconfig>'
} >"$runtime/fonts.conf"
export FONTCONFIG_FILE=$runtime/fonts.conf

# Start-up and the paste (scripts/bench-session.sh), under their own X
# server with no window manager and inside one session bus: without a bus
# every Qt start would launch a D-Bus daemon of its own (and leave it
# behind), and its cost would land in the figures. GTK's peers would start
# the accessibility bus in it, which every later Qt program would then
# connect to: NO_AT_BRIDGE keeps it down, so every program meets the same
# desktop.
uptime >"$out/load.txt"
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$runtime" NO_AT_BRIDGE=1 dbus-run-session -- \
  bash "$root/scripts/bench-session.sh" "$out" "$probe" "$rounds" "$counts" "$pastes" "$paste" \
  "$game" "${baselines[@]}" -- "${peers[@]}" 2> >(grep -v -e "Failed to set fd limit" >&2)
uptime >>"$out/load.txt"

# The Windows build under Wine, in the same alternating rounds.
rm -f "$out/windows.jsonl"
if [ -f "$build/../windows/CMakeCache.txt" ]; then
  bash "$root/scripts/bench-windows.sh" "$out" "$rounds"
  uptime >>"$out/load.txt"
else
  echo "bench: no Windows build (bash scripts/windows.sh makes it), its rows are left out" >&2
fi

# One action and the core, each repeated; the table takes the medians. Each
# row is the ratio of two benchmarks of one binary, so their repetitions run
# interleaved in random order: run one after the other, a slow stretch of the
# machine lands on one of the two alone, and the ratio moved by up to twice
# from one run to the next.
interleaved=(--benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true
  --benchmark_report_aggregates_only=true --benchmark_out_format=json)
QT_QPA_PLATFORM=offscreen "$action" "${interleaved[@]}" --benchmark_out="$out/action.json"
"$core" "${interleaved[@]}" --benchmark_out="$out/core.json"

/usr/bin/python3 "$root/scripts/bench_report.py" "$out" | tee "$out/table.md"
