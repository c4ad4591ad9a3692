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

pngs=()
for n in 16 32 48 64 128 256; do
  dir=$icons/hicolor/${n}x${n}/apps
  mkdir -p "$dir"
  rsvg-convert --width "$n" --height "$n" --format png \
    --output "$dir/io.github.mercavela.Mercavela.png" "$svg"
  pngs+=("$dir/io.github.mercavela.Mercavela.png")
done

# The .ico carries the sizes Windows asks for: 16 and 32 for lists and the
# title bar, 48 for the desktop, 256 for large views.
mkdir -p "$root/app/windows"
convert "${pngs[0]}" "${pngs[1]}" "${pngs[2]}" "${pngs[5]}" \
  "$root/app/windows/mercavela.ico"

echo "render-icons: wrote ${#pngs[@]} PNGs and app/windows/mercavela.ico"
