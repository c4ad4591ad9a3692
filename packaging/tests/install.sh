# cmake --install puts the program, its desktop entry, metainfo and icons
# where desktops look for them, and the binary no longer points into the
# build tree.
# Usage: install.sh CMAKE BUILD_DIR
set -eu
. "$(dirname "$0")/files.sh"
cmake=$1
build=$2

make_tmp

"$cmake" --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; fail "cmake --install failed"; }

check_tree "$tmp/prefix"

if readelf -d "$tmp/prefix/games/mercavela" | grep -E '\((RUNPATH|RPATH)\)' | grep -qF "$build"; then
  fail "installed binary still has a run path into the build tree: $(readelf -d "$tmp/prefix/games/mercavela" | grep PATH)"
fi

echo "install: all files in place under the prefix"
