#!/usr/bin/env bash
# Installs what is missing, builds Mercavela and runs the whole test suite:
# the optimised build, the same suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a bounded run of the quantity fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

cmake --preset default
cmake --build --preset default
ctest --preset default

cmake --preset asan
cmake --build --preset asan
ctest --preset asan

bash scripts/fuzz.sh "${MERCAVELA_FUZZ_SECONDS:-60}"
