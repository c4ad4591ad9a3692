#!/usr/bin/env bash
# Installs what is missing, builds Mercavela and runs the whole test suite:
# the optimised build with a bounded run of the quantity fuzzer, then the same
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

cmake --preset default
cmake --build --preset default
ctest --preset default

cmake --preset asan
cmake --build --preset asan
ctest --preset asan
