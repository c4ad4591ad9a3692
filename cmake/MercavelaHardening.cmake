# Debian's hardening flags for the optimised builds, the ones that get
# packaged: what dpkg-buildflags gives a package build with every hardening
# feature on (fortified libc calls, stack protector, read-only relocations
# and immediate binding, plus what the release adds on top). The build type
# keeps choosing -O and -g. The sanitizer and fuzzer builds keep their own
# instrumentation, and a debug build has no optimisation to fortify with.
option(MERCAVELA_HARDENING "Build the optimised configurations with dpkg-buildflags' hardening flags" ON)

if(MERCAVELA_HARDENING AND NOT MERCAVELA_SANITIZE AND NOT MERCAVELA_FUZZ
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT DPKG_BUILDFLAGS)
    message(STATUS "Hardening flags: dpkg-buildflags not found, building without them")
  else()
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(flags UNIX_COMMAND "${flags}")
      # Optimisation and debug information are the build type's; the paths
      # written into the debug information are left as they are.
      list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*|f(file|debug|macro)-prefix-map=.*)$")
      set(hardening_${kind} ${flags})
    endforeach()
    set(optimised $<NOT:$<CONFIG:Debug>>)
    add_compile_options("$<${optimised}:${hardening_CPPFLAGS};${hardening_CXXFLAGS}>")
    add_link_options("$<${optimised}:${hardening_LDFLAGS}>")
    list(JOIN hardening_CPPFLAGS " " shown)
    list(JOIN hardening_CXXFLAGS " " shown_cxx)
    list(JOIN hardening_LDFLAGS " " shown_ld)
    message(STATUS "Hardening flags (not in Debug): ${shown} ${shown_cxx} ${shown_ld}")
  endif()
endif()
