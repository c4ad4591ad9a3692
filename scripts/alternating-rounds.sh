# shellcheck shell=bash
# Sourced by the start-up benchmarks (scripts/bench-session.sh and
# scripts/bench-windows.sh). alternating_rounds N ROUNDS OUT calls the
# caller's start I for I from 0 to N-1: three times each first, so that the
# files every program reads are in the cache, then ROUNDS rounds of each
# once, in an order that rotates, so a slow moment of the machine hits them
# all alike. What the rounds' starts print goes to OUT. start runs with
# this function's locals in scope, so none takes a name start reads.
alternating_rounds() {
  local n=$1 rounds=$2 results=$3 round i
  for round in 1 2 3; do
    for i in $(seq 0 $((n - 1))); do start "$i" >/dev/null; done
  done
  : >"$results"
  for round in $(seq 0 $((rounds - 1))); do
    for i in $(seq 0 $((n - 1))); do
      start $(((round + i) % n)) >>"$results"
    done
  done
}
