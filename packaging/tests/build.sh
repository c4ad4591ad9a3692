# The Debian package as Debian builds it: the source package of the tree and
# the binary packages dpkg-buildpackage builds from it (the program and its
# debug symbols, with the .buildinfo and .changes), into OUT_DIR, where the
# other packaging tests find them.
# Usage: build.sh SOURCE_DIR OUT_DIR
set -eu
. "$(dirname "$0")/files.sh"
source=$1
out=$2

for tool in dpkg-source dpkg-buildpackage dh; do
  command -v "$tool" >/dev/null || fail "$tool not found: run scripts/install-deps.sh"
done
started=$(date +%s)
rm -rf "$out"
build_package "$source" "$out"
package_in "$out"
echo "build: $(cd "$out" && ls -- *.dsc *.deb *.changes | tr '\n' ' ')in $(($(date +%s) - started)) s"
