# The Windows build made on Linux (the windows preset): the programs it
# builds run here under Wine, the build's own tool (the icon's pixels) and
# the tests alike. build/windows/wine-run.sh runs one with Qt's DLLs and
# MinGW's runtime on its path; in a Wine prefix of its own, made in a
# temporary directory and removed after the run, unless WINEPREFIX names one
# (scripts/windows.sh makes one for its whole run).
#
# Every program of the build goes to build/windows/bin, where the Liberation
# faces that stand in for Arial and Arial Narrow are copied to fonts/ (as in
# the package), so the program and the tests find them there.
#
# Sets MERCAVELA_MINGW_RUNTIME to MinGW's runtime DLLs and
# MERCAVELA_SHIPPED_FACES to the Liberation font files, which the package
# ships beside the program, MERCAVELA_WINE and MERCAVELA_WINESERVER to
# Wine's programs, without which neither the build nor its tests run, and
# MERCAVELA_WINE_ENV to Wine's environment for them all (cmake/wine.env).
#
#   mercavela_wine_test(<test>...)
#       gives tests that run a program of this build on the end-to-end
#       harness's WineDesktop what that needs in their environment: Wine's
#       programs, Wine's environment, the window's layout, the probe of
#       Windows' keyboard focus (tests/e2e), the application icon's files
#       and where a failure keeps its evidence.

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# Debian 12 has Liberation Sans Narrow in fonts-liberation (1.07), Debian 13
# in fonts-liberation-sans-narrow; both in the same folder.
set(MERCAVELA_SHIPPED_FACES)
foreach(face IN ITEMS LiberationSans LiberationSansNarrow)
  foreach(style IN ITEMS Regular Bold Italic BoldItalic)
    find_file(MERCAVELA_FACE_${face}-${style} ${face}-${style}.ttf
      PATHS /usr/share/fonts/truetype/liberation /usr/share/fonts/truetype/liberation2
            /usr/share/fonts/truetype/liberation-sans-narrow
      NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT MERCAVELA_FACE_${face}-${style})
      message(FATAL_ERROR "${face}-${style}.ttf not found: install fonts-liberation and, on Debian 13, "
                          "fonts-liberation-sans-narrow (scripts/install-deps.sh --windows)")
    endif()
    list(APPEND MERCAVELA_SHIPPED_FACES ${MERCAVELA_FACE_${face}-${style}})
  endforeach()
endforeach()
file(COPY ${MERCAVELA_SHIPPED_FACES} DESTINATION ${CMAKE_BINARY_DIR}/bin/fonts)

set(MERCAVELA_MINGW_RUNTIME)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}")
    # GCC names the file back when it is not in its own directories.
    find_file(MERCAVELA_MINGW_${dll} ${dll} PATHS /usr/${MINGW_TRIPLET}/lib /usr/${MINGW_TRIPLET}/bin
      NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    set(path ${MERCAVELA_MINGW_${dll}})
  endif()
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "MinGW's runtime ${dll} not found beside ${CMAKE_CXX_COMPILER}")
  endif()
  list(APPEND MERCAVELA_MINGW_RUNTIME ${path})
endforeach()

find_program(MERCAVELA_WINE NAMES wine)
find_program(MERCAVELA_WINESERVER NAMES wineserver PATHS /usr/lib/wine /usr/lib/wine64 NO_CMAKE_FIND_ROOT_PATH)
if(NOT MERCAVELA_WINE OR NOT MERCAVELA_WINESERVER)
  message(FATAL_ERROR "Wine runs this build's tool and tests: install wine (scripts/install-deps.sh --windows)")
endif()
set(MERCAVELA_WINE_ENV ${CMAKE_CURRENT_LIST_DIR}/wine.env)

function(mercavela_wine_test)
  set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT
    MERCAVELA_WINE=${MERCAVELA_WINE} MERCAVELA_WINESERVER=${MERCAVELA_WINESERVER}
    MERCAVELA_WINE_ENV=${MERCAVELA_WINE_ENV} MERCAVELA_LAYOUT=${MERCAVELA_LAYOUT}
    MERCAVELA_FOCUS_PROBE=$<TARGET_FILE:e2e_focus_probe>
    MERCAVELA_ICONS=${PROJECT_SOURCE_DIR}/app/icons/hicolor
    MERCAVELA_E2E_EVIDENCE=${CMAKE_BINARY_DIR}/e2e-evidence)
endfunction()

if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  # Wine finds DLLs in the directories of WINEPATH, Windows paths on Wine's
  # drive Z:, which is the root of the file system.
  set(dll_dirs "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}")
  foreach(dll IN LISTS MERCAVELA_MINGW_RUNTIME)
    get_filename_component(dir ${dll} DIRECTORY)
    list(APPEND dll_dirs ${dir})
  endforeach()
  list(REMOVE_DUPLICATES dll_dirs)
  set(winepath)
  foreach(dir IN LISTS dll_dirs)
    string(REPLACE "/" "\\" dir "Z:${dir}")
    list(APPEND winepath "${dir}")
  endforeach()
  list(JOIN winepath ";" MERCAVELA_WINEPATH)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
    @ONLY)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
endif()
