# shellcheck shell=bash
# Sourced: the project's own builds compile through ccache, so that a build
# of sources that were built before (a second clone, the sanitizer build
# after a change to one file, the other release's build of the same tree)
# costs little more than its links. The cache is kept outside the checkout
# beside the other caches, one for every compiler, which ccache tells apart
# by itself. Paths under the checkout are hashed relative to it, and the
# build directory is not hashed, so a clone elsewhere, or the checkout
# copied into a root, hits the same entries (whose debug information then
# names the directory of the build that made them).
# The Debian package builds (dpkg-buildpackage, reprotest, sbuild) do not
# use it: they start from a clean environment and build from nothing, as
# Debian builds them.
#
#   compiler_cache CHECKOUT   exports CMAKE_CXX_COMPILER_LAUNCHER and ccache's
#                             settings for builds of CHECKOUT, and sets
#                             $compiler_cache_dir; without ccache it says so
#                             and the builds compile as they are.

compiler_cache_dir=${MERCAVELA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mercavela}/ccache

compiler_cache() {
  if ! command -v ccache >/dev/null; then
    echo "$(basename "$0" .sh): ccache not found, every build compiles from nothing"
    return 0
  fi
  mkdir -p "$compiler_cache_dir"
  export CCACHE_DIR=$compiler_cache_dir
  export CCACHE_BASEDIR=$1
  export CCACHE_NOHASHDIR=true
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-4G}
  # CMake reads it when a build directory is configured for the first time.
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache
}
