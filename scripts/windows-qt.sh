# shellcheck shell=bash
# Sourced by scripts/windows.sh. windows_qt builds qtbase for Windows x86-64
# with Debian's MinGW-w64 from Debian's own qt6-base source package, the
# version of the qt6-base-dev installed here (whose moc, rcc, uic and syncqt
# it builds with), and sets qt_windows_prefix to where it is installed:
#   ${MERCAVELA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mercavela}/qt-windows/KEY
# KEY names Qt's version and the compiler's, and hashes the source package's
# version, the compiler, the toolchain file and the configure options: a
# build with the same key is reused, any change builds anew beside it.
#
# Only what the game and its tests use is built: Core, Gui, Widgets and Test,
# the windows platform plugin, the windowsvista style (in Qt 6.8 the
# modernwindows style plugin) and the offscreen platform plugin that the
# widget tests run on. The install carries Qt's licence texts (LICENSES/ and
# Debian's copyright file) and mercavela-qt-build.txt, which says what it was
# built from and how.
#
# The source is fetched with apt-get source through a sources list of its
# own (this machine's mirror, deb-src), so the machine's apt set-up is left
# as it is. The build runs with two jobs at the lowest priority for the
# processor and the disk (nice 19, ionice idle), beside the heavy steps of
# scripts/heavy.sh rather than in a turn of its own: a first build takes
# about 1,460 s of processor time (12 minutes of two cores), and so it
# takes what the other steps leave idle instead of holding them all up.
# Two checkouts that want the same Qt at once build it once: the second
# waits for the first. The build works on its own copy of the toolchain
# file, so that going on with a build another checkout began does not need
# that checkout.

windows_qt() {
  local cache=${MERCAVELA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/mercavela}
  local cxx=x86_64-w64-mingw32-g++-posix
  local toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake
  local release qt_source_version qt_version gcc_version key prefix work
  release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  qt_source_version=$(dpkg-query -W -f='${Version}' qt6-base-dev) ||
    fail "qt6-base-dev is not installed: run scripts/install-deps.sh --windows"
  qt_version=${qt_source_version#*:}
  qt_version=${qt_version%%[+~-]*}
  command -v "$cxx" >/dev/null || fail "$cxx not found: run scripts/install-deps.sh --windows"
  gcc_version=$("$cxx" -dumpfullversion)

  local options=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=ON
    -DQT_HOST_PATH=/usr
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DQT_GENERATE_SBOM=OFF
    # Modules and features the game does not use.
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
    -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF
    -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_fontconfig=OFF
    # Debian's source has no wintab (src/3rdparty/wintab is dropped).
    -DFEATURE_tabletevent=OFF
    # Direct2D and DirectWrite stay as Qt has them: in Qt 6.8 the font
    # database does not compile without direct2d (and in Qt 6.4 the windows
    # plugin did not link with directwrite3 but without direct2d).
    # The libraries MinGW does not have come from Qt's own copies.
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_doubleconversion=OFF
    # The offscreen platform plugin, which the widget tests and the build's
    # icon tool run on, is built only with FreeType (Qt's own copy).
    -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF
    -DFEATURE_zstd=OFF
    # What else Qt would build and nothing of ours uses: the Direct2D
    # platform plugin (a second copy of the windows one), the image format
    # plugins (the icons are PNG, in Gui itself), PDF, ODF and Markdown,
    # QMovie, the undo framework, session management, the calendars but
    # the Gregorian one, shared memory, the XML stream reader and writer,
    # QProcess, the MIME database, and the widgets and dialogs that the
    # game, its tests and the benchmarks do not show. The style plugin
    # needs QInputDialog, QCommandLinkButton, the graphics view and the
    # table view (it casts to QTableView without asking for the feature).
    -DFEATURE_direct2d1_1=OFF
    -DFEATURE_ico=OFF -DFEATURE_gif=OFF -DFEATURE_jpeg=OFF
    -DFEATURE_pdf=OFF -DFEATURE_textodfwriter=OFF
    -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF
    -DFEATURE_movie=OFF -DFEATURE_undocommand=OFF -DFEATURE_undostack=OFF -DFEATURE_undogroup=OFF
    -DFEATURE_sessionmanager=OFF
    -DFEATURE_jalalicalendar=OFF -DFEATURE_hijricalendar=OFF -DFEATURE_islamiccivilcalendar=OFF
    -DFEATURE_sharedmemory=OFF -DFEATURE_systemsemaphore=OFF
    -DFEATURE_xmlstream=OFF -DFEATURE_process=OFF -DFEATURE_mimetype=OFF
    -DFEATURE_mdiarea=OFF -DFEATURE_dockwidget=OFF
    -DFEATURE_calendarwidget=OFF -DFEATURE_datetimeedit=OFF
    -DFEATURE_colordialog=OFF -DFEATURE_fontdialog=OFF -DFEATURE_filedialog=OFF
    -DFEATURE_wizard=OFF -DFEATURE_progressdialog=OFF -DFEATURE_errormessage=OFF
    -DFEATURE_undoview=OFF -DFEATURE_columnview=OFF -DFEATURE_tablewidget=OFF -DFEATURE_treewidget=OFF
    -DFEATURE_keysequenceedit=OFF -DFEATURE_lcdnumber=OFF -DFEATURE_dial=OFF
    -DFEATURE_fontcombobox=OFF -DFEATURE_splashscreen=OFF
    -DFEATURE_toolbox=OFF -DFEATURE_syntaxhighlighter=OFF -DFEATURE_datawidgetmapper=OFF
    -DFEATURE_textbrowser=OFF
    # Qt's unity build compiles each library's sources in batches, which
    # about halves the build on a small machine.
    -DQT_UNITY_BUILD=ON
  )
  # Qt leaves Gui (on Windows, for clashes between its sources) and its
  # copy of HarfBuzz out of the unity build, and built one source at a time
  # they were half of the processor's time. This file, which CMake reads
  # at Qt's project(), puts them in once Qt has made its targets, all but
  # the three sources of Gui that clash with others in a batch. For
  # HarfBuzz that takes two steps: Qt marks each source it first names for
  # a third-party library to be left out of the batches, and those are
  # most of HarfBuzz's. Among them is HarfBuzz's font subsetter, which Qt
  # does not call: nothing links its objects from the static library, yet
  # built they cost as much as the rest of HarfBuzz, and so it is not built.
  # Qt Test is one batch and one source more: a precompiled header, made
  # once for it, costs more than it saves.
  local unity='cmake_language(DEFER CALL set_property TARGET BundledHarfbuzz Gui PROPERTY UNITY_BUILD ON)
cmake_language(DEFER CALL set_property SOURCE
  "${CMAKE_SOURCE_DIR}/src/gui/rhi/qrhid3d11.cpp" "${CMAKE_SOURCE_DIR}/src/gui/rhi/qrhid3d12.cpp"
  "${CMAKE_SOURCE_DIR}/src/gui/text/windows/qwindowsfontengine.cpp"
  DIRECTORY "${CMAKE_SOURCE_DIR}/src/gui" PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
cmake_language(DEFER CALL cmake_language EVAL CODE [[
  get_target_property(hb_dir BundledHarfbuzz SOURCE_DIR)
  get_target_property(hb_sources BundledHarfbuzz SOURCES)
  list(FILTER hb_sources EXCLUDE REGEX "(^|/)hb-subset[^/]*\\.cc$")
  set_property(TARGET BundledHarfbuzz PROPERTY SOURCES ${hb_sources})
  list(TRANSFORM hb_sources PREPEND "${hb_dir}/")
  set_property(SOURCE ${hb_sources} DIRECTORY "${hb_dir}" PROPERTY SKIP_UNITY_BUILD_INCLUSION OFF)
]])
cmake_language(DEFER CALL set_property TARGET Test PROPERTY DISABLE_PRECOMPILE_HEADERS ON)'
  key=$({
    echo "$qt_source_version"
    "$cxx" --version | head -n 1
    dpkg-query -W -f='${Version}\n' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
    sha256sum <"$toolchain"
    printf '%s\n' "${options[@]}" "$unity"
  } | sha256sum | cut -c1-12)
  key=qt$qt_version-mingw-gcc$gcc_version-$key
  prefix=$cache/qt-windows/$key
  qt_windows_prefix=$prefix
  mkdir -p "$cache/qt-windows"
  exec 7>"$prefix.lock"
  if ! flock -n 7; then
    echo "windows-qt: another run is building Qt for Windows into $prefix; waiting for it"
    flock 7
  fi
  if [ -e "$prefix/mercavela-qt-build.txt" ]; then
    exec 7>&-
    echo "windows-qt: reusing Qt for Windows in $prefix"
    return 0
  fi

  echo "windows-qt: building qtbase $qt_source_version for Windows into $prefix"
  local started
  started=$(date +%s)
  # A build that was cut short goes on where it stopped.
  work=$cache/qt-windows/build-$key
  local src
  src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' 2>/dev/null | head -n 1 || true)
  if [ -n "$src" ] && [ -f "$work/build/build.ninja" ]; then
    echo "windows-qt: going on with the build in $work"
  else
    rm -rf "$work"
    mkdir -p "$work"
    windows_qt_source
  fi
  cp "$toolchain" "$work/toolchain.cmake"
  toolchain=$work/toolchain.cmake
  printf '%s\n' "$unity" >"$work/unity.cmake"

  echo "windows-qt: configuring (log $work/configure.log)"
  cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PROJECT_INCLUDE="$work/unity.cmake" "${options[@]}" \
    >"$work/configure.log" 2>&1 || {
    tail -n 40 "$work/configure.log"
    fail "configuring qtbase failed (log $work/configure.log)"
  }
  echo "windows-qt: building, two jobs at the lowest priority (log $work/build.log)"
  nice -n 19 ionice -c 3 cmake --build "$work/build" -j2 >"$work/build.log" 2>&1 || {
    tail -n 40 "$work/build.log"
    fail "building qtbase failed (log $work/build.log)"
  }
  DESTDIR=$work/stage cmake --install "$work/build" >"$work/install.log" 2>&1 || {
    tail -n 20 "$work/install.log"
    fail "installing qtbase failed (log $work/install.log)"
  }

  # Qt's licences, and what this build was made from.
  local stage=$work/stage$prefix
  mkdir -p "$stage/licenses"
  cp -r "$src/LICENSES" "$stage/licenses/"
  cp "$src/debian/copyright" "$stage/licenses/debian-copyright"
  {
    echo "Qt $qt_version (qtbase) for Windows x86-64, built with MinGW-w64 from Debian's"
    echo "source package qt6-base, version $qt_source_version ($release),"
    echo "unchanged but for Debian's own patches; the source is at"
    echo "https://sources.debian.org/src/qt6-base/$qt_source_version/"
    echo "Compiler: $("$cxx" --version | head -n 1)"
    echo "Host tools: Debian's qt6-base-dev $qt_source_version"
    echo "Built in $(($(date +%s) - started)) s on $(date -u +%Y-%m-%d)."
    echo "Configure options:"
    printf '  %s\n' "${options[@]}"
    echo "CMake file read at the project (CMAKE_PROJECT_INCLUDE):"
    printf '%s\n' "$unity" | sed 's/^/  /'
    echo "Qt is licensed under the GNU Lesser General Public License version 3"
    echo "(licenses/LICENSES/LGPL-3.0-only.txt); the bundled third-party code"
    echo "under the licences named in licenses/debian-copyright."
  } >"$stage/mercavela-qt-build.txt.new"
  mkdir -p "$(dirname "$prefix")"
  rm -rf "$prefix"
  mv "$stage" "$prefix"
  # Written last: a prefix with it is a complete build.
  mv "$prefix/mercavela-qt-build.txt.new" "$prefix/mercavela-qt-build.txt"
  rm -rf "$work"
  exec 7>&-
  echo "windows-qt: Qt for Windows built in $(($(date +%s) - started)) s"
}

# Fetches Debian's qt6-base source package of qt_source_version into work,
# through a sources list of its own, and sets src to its unpacked tree.
windows_qt_source() {
  local aptdir=$work/apt
  mkdir -p "$aptdir/sources.list.d" "$aptdir/lists/partial" "$aptdir/archives/partial"
  # The suites of this release with main that apt reads, as apt tells them.
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' |
    awk -v r="$release" '$3 == "main" && $2 ~ ("^" r "(-updates|-security)?$") {
      print "deb-src " $1 " " $2 " main" }' | sort -u >"$aptdir/sources.list"
  [ -s "$aptdir/sources.list" ] || fail "no Debian $release source (main) in this machine's apt configuration"
  local apt_options=(
    -o "Dir::Etc::sourcelist=$aptdir/sources.list"
    -o "Dir::Etc::sourceparts=$aptdir/sources.list.d"
    -o "Dir::State::Lists=$aptdir/lists"
    -o "Dir::Cache::archives=$aptdir/archives"
    -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
  )
  apt-get "${apt_options[@]}" -q update >"$work/apt-update.log" 2>&1 || {
    tail -n 20 "$work/apt-update.log"
    fail "apt-get update of the deb-src lists failed"
  }
  (cd "$work" && apt-get "${apt_options[@]}" -q source "qt6-base=$qt_source_version") >"$work/apt-source.log" 2>&1 || {
    tail -n 20 "$work/apt-source.log"
    fail "apt-get source qt6-base=$qt_source_version failed"
  }
  src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
  [ -n "$src" ] || fail "apt-get source made no qt6-base directory in $work"
}
