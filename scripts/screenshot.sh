#!/usr/bin/env bash
# Takes a picture of the Mercavela window after a few moves of play, on a
# private Xvfb with nothing else on it; with SCALE, on a 1920x1080 screen at
# that scale (Xft.dpi, as GNOME and KDE set it).
#   scripts/screenshot.sh <mercavela executable> <out.png> [SCALE]
# e.g. scripts/screenshot.sh build/default/app/mercavela docs/screenshot.png
#      scripts/screenshot.sh build/default/app/mercavela docs/screenshot-150.png 1.5
set -euo pipefail

if [ "$#" -lt 2 ] || [ "$#" -gt 3 ]; then
  echo "usage: $0 <mercavela executable> <out.png> [SCALE]" >&2
  exit 2
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
exec /usr/bin/python3 "$root/scripts/screenshot.py" "$@"
