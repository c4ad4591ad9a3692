#!/usr/bin/env bash
# Prints the newest clang++ on this machine that links a libFuzzer target with
# AddressSanitizer and UndefinedBehaviorSanitizer (Debian 12: clang++-14,
# Debian 13: clang++-19, with their libfuzzer-N-dev and libclang-rt-N-dev);
# exits 1 when there is none. The fuzz preset and the configure's check for
# the fuzz test both take the compiler from here.
set -euo pipefail

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/probe.cpp" <<'CPP'
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }
CPP

mapfile -t candidates < <(
  for c in /usr/bin/clang++-[0-9]* /usr/bin/clang++; do
    [ -x "$c" ] && echo "$c"
  done | sort -V -r
)
for c in "${candidates[@]}"; do
  if "$c" -std=c++20 -fsanitize=fuzzer,address,undefined "$work/probe.cpp" -o "$work/probe" \
    >/dev/null 2>&1; then
    echo "$c"
    exit 0
  fi
done
exit 1
