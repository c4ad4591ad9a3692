#!/usr/bin/env bash
# Renders the application icon's PNG sizes and the Windows .ico from the
# hand-written SVG. Run it after changing the SVG and commit the results;
# the build only installs the committed files.
# Needs rsvg-convert (Debian package librsvg2-bin) and ImageMagick's convert.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
icons=$root/app/icons
svg=$icons/io.github.mercavela.Mercavela.svg

for tool in rsvg-convert convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "render-icons: $tool is missing (apt-get install librsvg2-bin imagemagick)" >&2
    exit 1
  fi
done

png() { echo "$icons/hicolor/$1x$1/apps/io.github.mercavela.Mercavela.png"; }

# The sizes the build takes: app/icons/sizes.txt.
sizes=$(grep -E '^[0-9]+$' "$icons/sizes.txt")
for n in $sizes; do
  mkdir -p "$(dirname "$(png "$n")")"
  rsvg-convert --width "$n" --height "$n" --format png --output "$(png "$n")" "$svg"
done

# The .ico carries the sizes Windows asks for: 16 and 32 for lists and the
# title bar, 48 for the desktop, 256 for large views.
mkdir -p "$root/app/windows"
convert "$(png 16)" "$(png 32)" "$(png 48)" "$(png 256)" "$root/app/windows/mercavela.ico"

echo "render-icons: wrote the PNGs of $(echo $sizes) pixels and app/windows/mercavela.ico"
