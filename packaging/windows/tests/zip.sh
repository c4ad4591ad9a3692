# shellcheck shell=sh
# The zip a Windows player unpacks: cpack makes it with one top folder that
# holds the program, the Qt DLLs and plugins it loads, MinGW's runtime, the
# stand-in faces and the licences, and every DLL that any of its programs or
# DLLs imports is either in the folder or one that Windows has (one that Wine
# implements: a DLL of neither kind would be missing on a player's machine).
# Usage: zip.sh ZIP OBJDUMP WINE_DLL_DIR
# ZIP is the zip windows.packages made.
set -eu
package=$1
objdump=$2
wine_dlls=$3
# shellcheck source-path=SCRIPTDIR source=package.sh
. "$(dirname "$0")/package.sh"

name=$(basename "$package" .zip)
unzip -q "$package" -d "$tmp/unpacked"
[ "$(ls "$tmp/unpacked")" = "$name" ] || fail "the zip does not hold one folder $name: $(ls "$tmp/unpacked")"
top=$tmp/unpacked/$name

for f in mercavela.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll \
  libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll \
  fonts/LiberationSans-Regular.ttf fonts/LiberationSansNarrow-Regular.ttf \
  fonts/LiberationSansNarrow-Italic.ttf LICENSE.txt licenses/Qt/README.txt \
  licenses/Qt/LICENSES/LGPL-3.0-only.txt licenses/fonts/fonts-liberation.txt \
  licenses/fonts/fonts-liberation-sans-narrow.txt licenses/mingw-w64/gcc-mingw-w64-base.txt; do
  [ -s "$top/$f" ] || fail "$f is missing or empty in the zip"
done
ls "$top"/styles/*.dll >/dev/null 2>&1 || fail "no style plugin in styles/"
grep -q "qt6-base" "$top/licenses/Qt/README.txt" || fail "licenses/Qt/README.txt does not name the source package"

# The program is a GUI program for x86-64 with its icon and version.
"$objdump" -f "$top/mercavela.exe" | grep -q 'file format pei-x86-64' || fail "mercavela.exe is not a PE32+ program"
"$objdump" -p "$top/mercavela.exe" | grep -q 'Subsystem.*(Windows GUI)' || fail "mercavela.exe is not a GUI program"
"$objdump" -h "$top/mercavela.exe" | grep -q ' \.rsrc ' || fail "mercavela.exe has no resources (icon, version)"

# Every imported DLL is shipped or Windows' own.
shipped=$(cd "$top" && find . -iname '*.dll' -exec basename {} \; | tr '[:upper:]' '[:lower:]')
missing=
for binary in $(find "$top" -iname '*.exe' -o -iname '*.dll'); do
  for dll in $("$objdump" -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]' | tr -d '\r'); do
    if echo "$shipped" | grep -qxF "$dll"; then
      continue
    fi
    case "$dll" in
      api-ms-win-*) continue ;;
    esac
    [ -e "$wine_dlls/$dll" ] && continue
    missing="$missing ${binary#"$top"/}:$dll"
  done
done
[ -z "$missing" ] || fail "DLLs neither shipped nor Windows' own:$missing"
echo "the zip holds $(find "$top" -type f | wc -l) files, $(du -sk "$top" | cut -f1) KiB unpacked, $(($(stat -c %s "$package") / 1024)) KiB packed"
