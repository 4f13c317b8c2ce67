# cmake -D TEST_EXECUTABLE=<program> -D TEST_WORKING_DIR=<dir> -D TIMEOUT=<s>
#       [-D ALONE=<regex>] -D OUTPUT=<file> -P ListTestSuites.cmake
#   Writes the tests of <program> to <file>, one line each:
#   "<test name> <GoogleTest filter> <number of cases>": a line per suite,
#   and one per case whose name matches ALONE (such a case runs in a process
#   of its own, and its suite's line leaves it out). Disabled cases and
#   suites are left out. A program that does not list its cases stops the
#   build, as its tests would otherwise be silently missing.
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT ${TIMEOUT}
  OUTPUT_VARIABLE _output
  ERROR_VARIABLE _errors
  RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${_result}):\n${_output}\n${_errors}")
endif()

# Suites are lines "Suite." (typed and parameterised ones carry a comment
# after the dot), their cases the indented lines below them.
string(REPLACE ";" "\\;" _output "${_output}")
string(REPLACE "\n" ";" _lines "${_output}")
set(_suite "")
set(_order "")
set(_alone "")
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^([A-Za-z0-9_/]+)\\.( +#.*)?$")
    set(_suite "${CMAKE_MATCH_1}")
    if(_suite MATCHES "(^|/)DISABLED_")
      set(_suite "")
    endif()
  elseif(_suite AND _line MATCHES "^  ([A-Za-z0-9_/]+)( +#.*)?$")
    set(_case "${CMAKE_MATCH_1}")
    if(_case MATCHES "^DISABLED_")
    elseif(ALONE AND _case MATCHES "${ALONE}")
      list(APPEND _alone "${_suite}.${_case}")
    else()
      if(NOT DEFINED _cases_${_suite})
        set(_cases_${_suite} 0)
        list(APPEND _order "${_suite}")
      endif()
      math(EXPR _cases_${_suite} "${_cases_${_suite}} + 1")
    endif()
  endif()
endforeach()

set(_text "")
foreach(_suite IN LISTS _order)
  set(_filter "${_suite}.*")
  set(_left_out "")
  foreach(_case IN LISTS _alone)
    if(_case MATCHES "^([^.]+)\\." AND CMAKE_MATCH_1 STREQUAL _suite)
      list(APPEND _left_out "${_case}")
    endif()
  endforeach()
  if(_left_out)
    list(JOIN _left_out ":" _left_out)
    string(APPEND _filter "-${_left_out}")
  endif()
  string(APPEND _text "${_suite} ${_filter} ${_cases_${_suite}}\n")
endforeach()
foreach(_case IN LISTS _alone)
  string(APPEND _text "${_case} ${_case} 1\n")
endforeach()
if(NOT _order AND NOT _alone)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test case")
endif()
# Rewritten only when the suites changed, so ctest's view and the file's
# time stay as they were after a relink that changed no case.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" _old)
  if(_old STREQUAL _text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${_text}")
