# One ctest test per GoogleTest suite of a program, named after the suite
# (`ctest -R LoginE2E`; one case: `bin/<program> --gtest_filter=LoginE2E.Case`).
#
# A test program of a sanitizer build spends about two seconds of CPU before
# its first case (loading and relocating the instrumented libraries'
# internals, registering their globals) and about as much again leaving
# (the leak check): with a process per case that was most of the CPU the
# 1,600 cases took. A suite's cases share one process, as they do when the
# program is run by hand.
#
# After each link the program lists its suites (a POST_BUILD step, as
# gtest_discover_tests does); ctest reads that list, so the tests follow the
# program's cases without a new configure.

set(ZORVANE_LIST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ListTestSuites.cmake)

# The time-out of a suite: the allowance of one case, and a minute for every
# further case, at most ZORVANE_SLOW_TEST_TIMEOUT unless a single case is
# allowed more. A hang is still cut off long before ctest's own limit.
set(ZORVANE_SUITE_CASE_ALLOWANCE 60)

# zorvane_add_suite_tests(<target> [TEST_PREFIX <prefix>] [DISCOVERY_TIMEOUT <s>]
#                         LABELS <labels...> [TIMEOUT <s per case>] [COST <c>]
#                         [ENVIRONMENT <VAR=value...>] [ALONE <regex>] [SERIAL])
#   The ctest tests <prefix><Suite> of <target>, one per suite, running
#   `<target> --gtest_filter=<Suite>.*` in the folder of the calling
#   CMakeLists.txt. A case whose name matches ALONE is a test of its own,
#   <prefix><Suite>.<Case> (a case that sets its process up differently). Disabled cases and suites are left out, as GoogleTest
#   leaves them out. COST, if given, is every suite's; otherwise a suite
#   costs its number of cases, so a run without the timings of an earlier
#   one starts the big suites first. Called more than once for one target
#   (different environments), the program lists its suites once.
function(zorvane_add_suite_tests target)
  cmake_parse_arguments(ARG "SERIAL" "TEST_PREFIX;DISCOVERY_TIMEOUT;TIMEOUT;COST;ALONE" "LABELS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_DISCOVERY_TIMEOUT)
    set(ARG_DISCOVERY_TIMEOUT 60)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${ZORVANE_TEST_TIMEOUT})
  endif()
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()

  set(_list "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.txt")
  get_target_property(_listed ${target} ZORVANE_SUITES_LISTED)
  if(NOT _listed)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND}
        -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
        -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
        -D "TIMEOUT=${ARG_DISCOVERY_TIMEOUT}"
        -D "ALONE=${ARG_ALONE}"
        -D "OUTPUT=${_list}"
        -P ${ZORVANE_LIST_SUITES_SCRIPT}
      BYPRODUCTS ${_list}
      VERBATIM)
    set_target_properties(${target} PROPERTIES ZORVANE_SUITES_LISTED ON)
  endif()

  # ctest reads this file; the suites' names come from the list at test time.
  string(MAKE_C_IDENTIFIER "${ARG_TEST_PREFIX}" _tag)
  set(_include "${CMAKE_CURRENT_BINARY_DIR}/${target}${_tag}_suites_include.cmake")
  set(EXE "$<TARGET_FILE:${target}>")
  set(LIST "${_list}")
  set(TARGET "${target}")
  set(PREFIX "${ARG_TEST_PREFIX}")
  set(PROPS "WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==] LABELS [==[${ARG_LABELS}]==]")
  if(ARG_ENVIRONMENT)
    string(APPEND PROPS " ENVIRONMENT [==[${ARG_ENVIRONMENT}]==]")
  endif()
  # Suites whose bounds are on the library's own time (an end answered within
  # its time-out, say) run with no other test beside them: ctest's own
  # parallel run would otherwise take the CPUs the bound is about.
  if(ARG_SERIAL)
    string(APPEND PROPS " RUN_SERIAL TRUE")
  endif()
  if(ARG_COST)
    set(COST "${ARG_COST}")
  else()
    set(COST "\${_cases}")
  endif()
  set(CASE_TIMEOUT ${ARG_TIMEOUT})
  set(ALLOWANCE ${ZORVANE_SUITE_CASE_ALLOWANCE})
  set(CAP ${ZORVANE_SLOW_TEST_TIMEOUT})
  if(ARG_TIMEOUT GREATER CAP)
    set(CAP ${ARG_TIMEOUT})
  endif()
  string(CONFIGURE [===[
if(EXISTS [==[@LIST@]==])
  file(STRINGS [==[@LIST@]==] _suites)
  foreach(_line IN LISTS _suites)
    string(REPLACE " " ";" _fields "${_line}")
    list(GET _fields 0 _suite)
    list(GET _fields 1 _filter)
    list(GET _fields 2 _cases)
    math(EXPR _timeout "@CASE_TIMEOUT@ + @ALLOWANCE@ * (${_cases} - 1)")
    if(_timeout GREATER @CAP@)
      set(_timeout @CAP@)
    endif()
    set(_name "@PREFIX@${_suite}")
    add_test("${_name}" [==[@EXE@]==] "--gtest_filter=${_filter}")
    set_tests_properties("${_name}" PROPERTIES @PROPS@ TIMEOUT ${_timeout} COST @COST@)
  endforeach()
else()
  add_test([==[@TARGET@_NOT_BUILT]==] [==[@TARGET@_NOT_BUILT]==])
endif()
]===] _content @ONLY)
  file(GENERATE OUTPUT "${_include}" CONTENT "${_content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_include}")
endfunction()
