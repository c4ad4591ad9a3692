#!/usr/bin/env bash
# Starts a program under X11 and returns as soon as its window, found by the
# exact title, is mapped (visible); then ends the program. Run under hyperfine
# this times process start to first frame on screen; with MEMORY_LOG set, the
# program runs under /usr/bin/time and its peak RSS (kB) is appended there.
#   startup-probe.sh <title> <program> [args...]
set -euo pipefail
title=$1
shift
if [ -n "${MEMORY_LOG:-}" ]; then
  /usr/bin/time -a -o "$MEMORY_LOG" -f '%M' "$@" &
else
  "$@" &
fi
launcher=$!
window=
# A short pause between searches keeps the probe from competing for the CPU
# with the program that is starting.
until window=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1) && [ -n "$window" ]; do
  if ! kill -0 "$launcher" 2>/dev/null; then
    echo "startup-probe: $1 ended before its window appeared" >&2
    exit 1
  fi
  sleep 0.002
done
pid=$(xdotool getwindowpid "$window")
kill "$pid"
wait "$launcher" 2>/dev/null || true
