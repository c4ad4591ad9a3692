# shellcheck shell=sh
# What a Windows player downloads, the zip and the installer, made by cpack
# from the build's CPack configuration where the build's own `cpack` puts
# them, once for the tests that check them (windows.zip, windows.installer).
# Usage: packages.sh CPACK CPACK_CONFIG ZIP INSTALLER
set -eu
cpack=$1
config=$2
zip=$3
installer=$4
# shellcheck source-path=SCRIPTDIR source=package.sh
. "$(dirname "$0")/package.sh"

rm -f "$zip" "$installer"
"$cpack" -G "ZIP;NSIS" --config "$config" -B "$(dirname "$zip")" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; fail "cpack failed"; }
for package in "$zip" "$installer"; do
  [ -f "$package" ] || fail "cpack made no $(basename "$package"): $(ls "$(dirname "$zip")")"
done
echo "made $(basename "$zip") and $(basename "$installer")"
