#!/usr/bin/env bash
# Fails when any C++ source of the project strays from .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(find game window app tests bench fuzz -name '*.cpp' -o -name '*.h' | sort)
clang-format --dry-run --Werror "${sources[@]}"
echo "check-format: ${#sources[@]} files are formatted"
