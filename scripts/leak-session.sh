#!/usr/bin/env bash
# Runs the scripted session of the real program under valgrind memcheck on the
# offscreen platform: the real application object and window, a few hundred
# player actions through Qt events, one error dialog answered with OK, a
# normal end. Fails when anything at all is definitely lost; no suppressions
# are needed. Prints the leak summary; the full log is left beside the
# session.
#   bash scripts/leak-session.sh            builds the session (cmake preset
#                                           default) and runs it
#   bash scripts/leak-session.sh <session>  runs the session built at that path
#                                           (the leak_session test does this)
# VALGRIND names the valgrind to run (default: valgrind from PATH).
set -euo pipefail

if [ "$#" -gt 1 ]; then
  echo "usage: bash scripts/leak-session.sh [leak_session executable]" >&2
  exit 2
fi
if [ "$#" -eq 1 ]; then
  session=$(realpath "$1")
else
  cd "$(dirname "$0")/.."
  cmake --preset default >/dev/null
  cmake --build --preset default --target leak_session
  session=$PWD/build/default/tests/leak_session
fi

log=$session.valgrind.log
status=0
QT_QPA_PLATFORM=offscreen "${VALGRIND:-valgrind}" --tool=memcheck --leak-check=full \
  --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite \
  --num-callers=30 --error-exitcode=3 --log-file="$log" "$session" || status=$?
sed -n '/LEAK SUMMARY/,/suppressed:/p;/ERROR SUMMARY/p' "$log"
echo "leak-session: full log in $log"
exit "$status"
