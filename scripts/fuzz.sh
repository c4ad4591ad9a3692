#!/usr/bin/env bash
# Builds the quantity parser fuzzer (cmake preset fuzz: clang, libFuzzer,
# ASan and UBSan) and runs it for a while.
#   bash scripts/fuzz.sh [seconds]     (default 60)
# Needs clang with its libFuzzer and sanitizer runtimes (Debian 12: clang-14,
# libfuzzer-14-dev, libclang-rt-14-dev; Debian 13: the same of 19;
# scripts/install-deps.sh installs them); installs nothing itself. Exits non-zero when the fuzzer finds
# anything; the failing input is left in build/fuzz/ as crash-* (or leak-*,
# timeout-*, oom-*).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "usage: bash scripts/fuzz.sh [seconds]" >&2
  exit 2
fi

# The fuzz preset builds into build/fuzz, with the newest clang that links a
# libFuzzer target; the corpus the fuzzer grows and anything it finds stay
# there too.
out=build/fuzz
fuzzer="$out/fuzz/parse_quantity_fuzzer"
corpus="$out/corpus"

compiler=$(bash scripts/fuzz-clang.sh) || {
  echo "== no clang here links a libFuzzer target: run scripts/install-deps.sh" >&2
  exit 1
}
echo "== building $fuzzer (cmake preset fuzz, $compiler)"
cmake --preset fuzz -DCMAKE_CXX_COMPILER="$compiler" >/dev/null
cmake --build --preset fuzz

# The committed seeds stay untouched; the fuzzer grows a scratch copy.
rm -rf "$corpus"
mkdir -p "$corpus"
cp fuzz/corpus/parse_quantity/* "$corpus/"

echo "== fuzzing for $seconds s"
status=0
"$fuzzer" -max_total_time="$seconds" -max_len=300 -use_value_profile=1 \
  -dict=fuzz/parse_quantity.dict -artifact_prefix="$out/" -print_final_stats=1 \
  "$corpus" 2>&1 | tee "$out/fuzz.log" || status=$?

runs="$(grep -Eo 'Done [0-9]+ runs' "$out/fuzz.log" | tail -n 1 || true)"
if ((status != 0)) || [[ -z "$runs" ]]; then
  echo "== FAILED: the fuzzer stopped with status $status; see $out/fuzz.log and $out/crash-*" >&2
  exit 1
fi
echo "== passed: $runs in $seconds s"
