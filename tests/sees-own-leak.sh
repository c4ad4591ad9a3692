#!/bin/sh
# Runs the own_leak program under the sanitizer build's settings and passes
# only when LeakSanitizer reports its leak, despite the suppressions.
#   sh tests/sees-own-leak.sh BUILD/tests/own_leak
out=$("$1" 2>&1)
printf '%s\n' "$out"
printf '%s\n' "$out" | grep -q 'ERROR: LeakSanitizer: detected memory leaks' || {
  echo "sees-own-leak: LeakSanitizer reported nothing" >&2
  exit 1
}
printf '%s\n' "$out" | grep -q 'in LoseAGame .*own_leak\.cpp' || {
  echo "sees-own-leak: the report does not name the leak in own_leak.cpp" >&2
  exit 1
}
