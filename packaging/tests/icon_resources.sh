# The Qt resource file gives the window its icon under :/icons/mercavela-<N>.png;
# a wrong alias or path goes unnoticed at run time (QIcon skips missing files),
# so each alias must name the PNG of its own size.
# Usage: icon_resources.sh RCC QRC
set -eu
. "$(dirname "$0")/files.sh"
rcc=$1
qrc=$2

make_tmp
"$rcc" --list-mapping "$qrc" >"$tmp/mapping" || fail "rcc cannot read $qrc"

tab=$(printf '\t')
for n in $icon_sizes; do
  file=$(sed -n "s|^:/icons/mercavela-$n\.png$tab||p" "$tmp/mapping")
  [ -n "$file" ] || fail ":/icons/mercavela-$n.png is not in $qrc"
  file -b "$file" | grep -q "^PNG image data, $n x $n," ||
    fail ":/icons/mercavela-$n.png is not a $n x $n PNG: $file"
done
[ "$(wc -l <"$tmp/mapping")" -eq 6 ] || { cat "$tmp/mapping"; fail "$qrc lists more than the six icon sizes"; }

echo "icon_resources: six sizes under :/icons"
