# Started with no display to connect to (an empty environment), the program
# says so in one line on stderr and exits with 1: no abort, no core.
# Usage: no_display.sh MERCAVELA
set -u
exe=$1
err=$(mktemp)
trap 'rm -f "$err"' EXIT

status=0
env -i "$exe" 2>"$err" >/dev/null || status=$?
lines=$(wc -l <"$err")
echo "exit status $status, stderr:"
cat "$err"

[ "$status" -eq 1 ] || { echo "FAIL: expected exit status 1"; exit 1; }
[ "$lines" -eq 1 ] || { echo "FAIL: expected one line on stderr, got $lines"; exit 1; }
grep -q '^mercavela: no display' "$err" && grep -q 'DISPLAY' "$err" && grep -q 'Wayland' "$err" ||
  { echo "FAIL: the line does not say what is missing and how to start the game"; exit 1; }
echo "no_display: one line, exit status 1"
