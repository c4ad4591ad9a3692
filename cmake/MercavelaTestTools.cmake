# The tools the tests need, looked up once each. A configure with only the
# game's own build dependencies must succeed: a test whose tool is missing is
# left out with one line saying which tool and which Debian package brings it.
# With MERCAVELA_REQUIRE_TEST_TOOLS (set by scripts/test.sh, and always on
# where CI=true) a missing tool fails the configure instead, so a full test
# run never leaves anything out silently.
#
#   mercavela_tool(<NAME> PROGRAM <names...> PACKAGE <debian package>)
#   mercavela_tool(<NAME> FILE <path> PACKAGE <debian package>)
#   mercavela_tool(<NAME> FOUND <bool> PACKAGE <debian package>)
#       records whether the tool NAME is there (a program found on PATH, a
#       file such as a plugin, or the result of the caller's own check); for a
#       program, its path is in MERCAVELA_TOOL_<NAME>.
#   mercavela_tests_need(<out-var> "<what is left out>" <NAME>...)
#       sets out-var to TRUE when every named tool is there; otherwise says so
#       in one line (or fails, see above) and sets it to FALSE.
#
# MERCAVELA_REQUIRED_TEST_TOOLS names tools whose tests must never be left
# out, even without MERCAVELA_REQUIRE_TEST_TOOLS: the Debian package's build
# names the ones its Build-Depends bring, so a missing Build-Depend fails the
# configure instead of quietly dropping the tests.

# The presets set it OFF, so a configure by hand never fails for a test's
# tool; scripts/test.sh turns it on, and so does CI=true in the environment.
option(MERCAVELA_REQUIRE_TEST_TOOLS "Fail the configure when a test's tool is missing instead of leaving the test out"
  OFF)
if(DEFINED ENV{CI} AND "$ENV{CI}" STREQUAL "true")
  set(MERCAVELA_REQUIRE_TEST_TOOLS ON)
endif()
set(MERCAVELA_REQUIRED_TEST_TOOLS "" CACHE STRING "Tools (as mercavela_tool names them) whose tests must not be left out")

function(mercavela_tool name)
  cmake_parse_arguments(arg "" "FOUND;FILE;PACKAGE" "PROGRAM" ${ARGN})
  get_property(known GLOBAL PROPERTY mercavela_tool_${name}_known)
  if(known)
    return()
  endif()
  if(arg_PROGRAM)
    find_program(MERCAVELA_TOOL_${name} NAMES ${arg_PROGRAM})
    if(MERCAVELA_TOOL_${name})
      set(found TRUE)
    else()
      set(found FALSE)
    endif()
  elseif(arg_FILE)
    if(EXISTS "${arg_FILE}")
      set(found TRUE)
    else()
      set(found FALSE)
    endif()
  elseif(arg_FOUND)
    set(found TRUE)
  else()
    set(found FALSE)
  endif()
  set_property(GLOBAL PROPERTY mercavela_tool_${name}_known TRUE)
  set_property(GLOBAL PROPERTY mercavela_tool_${name}_found ${found})
  set_property(GLOBAL PROPERTY mercavela_tool_${name}_package "${arg_PACKAGE}")
endfunction()

# mercavela_python_module(<NAME> <module> PACKAGE <debian package>): the
# module can be imported by /usr/bin/python3, which the tests run on.
function(mercavela_python_module name module)
  cmake_parse_arguments(arg "" "PACKAGE" "" ${ARGN})
  get_property(known GLOBAL PROPERTY mercavela_tool_${name}_known)
  if(known)
    return()
  endif()
  set(found FALSE)
  if(EXISTS /usr/bin/python3)
    execute_process(COMMAND /usr/bin/python3 -c "import ${module}" RESULT_VARIABLE status
                    OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
      set(found TRUE)
    endif()
  endif()
  mercavela_tool(${name} FOUND ${found} PACKAGE ${arg_PACKAGE})
endfunction()

function(mercavela_tests_need out what)
  set(missing)
  foreach(name IN LISTS ARGN)
    get_property(known GLOBAL PROPERTY mercavela_tool_${name}_known)
    if(NOT known)
      message(FATAL_ERROR "mercavela_tests_need: the tool ${name} was never looked up")
    endif()
    get_property(found GLOBAL PROPERTY mercavela_tool_${name}_found)
    if(NOT found)
      get_property(package GLOBAL PROPERTY mercavela_tool_${name}_package)
      list(APPEND missing "${name} (${package})")
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " missing_text)
    set(required)
    foreach(name IN LISTS ARGN)
      get_property(found GLOBAL PROPERTY mercavela_tool_${name}_found)
      if(NOT found AND name IN_LIST MERCAVELA_REQUIRED_TEST_TOOLS)
        list(APPEND required ${name})
      endif()
    endforeach()
    if(MERCAVELA_REQUIRE_TEST_TOOLS)
      message(SEND_ERROR "Test tool missing for ${what}: ${missing_text}; run scripts/install-deps.sh")
    elseif(required)
      message(SEND_ERROR "Test tool missing for ${what}: ${missing_text}, and MERCAVELA_REQUIRED_TEST_TOOLS"
                         " requires ${required}")
    else()
      message(STATUS "Leaving out ${what}: missing ${missing_text}")
    endif()
    set(${out} FALSE PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# Every test carries the label of its tier (unit, widget, e2e, packaging,
# fuzz), and in the Windows build windows as well; the test presets run a
# tier by its label (ctest --preset fast: the unit and widget tests). The
# tests of a tier that take minutes rather than seconds also carry slow,
# which the fast preset leaves out.
# mercavela_labels(<out-var> <tier> [<label>...]): the labels of a test.
function(mercavela_labels out tier)
  set(labels ${tier} ${ARGN})
  if(WIN32)
    list(APPEND labels windows)
  endif()
  set(${out} "${labels}" PARENT_SCOPE)
endfunction()
