#!/usr/bin/env bash
# Takes a picture of the Mercavela window after a few moves of play, on a
# private Xvfb with nothing else on it.
#   scripts/screenshot.sh <mercavela executable> <out.png>
# e.g. scripts/screenshot.sh build/default/app/mercavela docs/screenshot.png
set -euo pipefail

if [ "$#" -ne 2 ]; then
  echo "usage: $0 <mercavela executable> <out.png>" >&2
  exit 2
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exec /usr/bin/python3 "$root/scripts/screenshot.py" "$1" "$2"
