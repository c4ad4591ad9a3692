#!/usr/bin/env bash
# The part of scripts/bench.sh that needs a display and a session bus: it
# runs under their own X server with no window manager, inside one session
# bus (scripts/bench.sh starts both around it).
#
# Start-up: each round starts every program and every peer (other games,
# for comparison) once through the probe, in an order that rotates, so a slow
# moment of the machine hits them all alike; each start gives the time until
# the program's own window is mapped and the program's peak memory then
# (OUT/startup.jsonl). Then each program, but no peer, starts COUNTS times
# more under callgrind, through the same probe, for the instructions it runs
# until its window is mapped (OUT/instructions.jsonl). Last, PASTES hostile
# pastes into the quantity box (OUT/paste.jsonl).
#
#   bench-session.sh OUT PROBE ROUNDS COUNTS PASTES PASTE_BENCH PROGRAM... [-- PEER...]
set -euo pipefail
out=$1 probe=$2 rounds=$3 counts=$4 pastes=$5 paste=$6
shift 6
programs=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  programs+=("$1")
  shift
done
[ $# -eq 0 ] || shift
peers=("$@")
started=("${programs[@]}" "${peers[@]}")
n=${#started[@]}

# One start; what a peer writes to stderr (sound, settings) goes to
# OUT/peers.log.
start() {
  if [ "$1" -lt ${#programs[@]} ]; then
    "$probe" "${started[$1]}"
  else
    "$probe" "${started[$1]}" 2>>"$out/peers.log"
  fi
}
: >"$out/peers.log"
# shellcheck source-path=SCRIPTDIR source=alternating-rounds.sh
. "$(dirname "$0")/alternating-rounds.sh"
alternating_rounds "$n" "$rounds" "$out/startup.jsonl"

rm -rf "$out/callgrind"
mkdir -p "$out/callgrind"
: >"$out/instructions.jsonl"
for round in $(seq "$counts"); do
  for program in "${programs[@]}"; do
    name=${program##*/}
    counted=$out/callgrind/$name.$round.out
    STARTUP_PROBE_TIMEOUT_S=300 "$probe" valgrind --tool=callgrind --callgrind-out-file="$counted" \
      "$program" >/dev/null 2>&1
    instructions=$(awk '/^(summary|totals):/ { print $2; exit }' "$counted")
    echo "{\"program\": \"$name\", \"instructions\": $instructions}" >>"$out/instructions.jsonl"
  done
done

: >"$out/paste.jsonl"
for _ in $(seq "$pastes"); do
  "$paste" 10000000 >>"$out/paste.jsonl"
done
