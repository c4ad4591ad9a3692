#!/usr/bin/env bash
# Builds the scripted session (RelWithDebInfo, build/leak; the test suite runs it too) and runs it under
# valgrind memcheck on the offscreen platform: the real application object and
# window, a few hundred player actions through Qt events, one error dialog
# answered with OK, a normal end. Fails when anything at all is definitely
# lost; no suppressions are needed. Prints the leak summary.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/leak

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target leak_session
session=$(find "$build" -name leak_session -type f -perm -u+x | head -n 1)

log=$build/leak-session.log
status=0
QT_QPA_PLATFORM=offscreen valgrind --tool=memcheck --leak-check=full \
  --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite \
  --num-callers=30 \
  --error-exitcode=3 --log-file="$log" "$session" || status=$?
sed -n '/LEAK SUMMARY/,/suppressed:/p;/ERROR SUMMARY/p' "$log"
echo "leak-session: full log in $log"
exit "$status"
