#!/usr/bin/env bash
# Installs what building and running Mercavela needs (and nothing for the
# tests), builds the program alone into build/play and starts the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --play
cmake --preset play
cmake --build --preset play
exec ./build/play/app/mercavela
