# Helpers shared by every test and benchmark folder.
#
# zorvane_add_test(<name> LABELS <labels...> SOURCES <files...> [LIBS <libs...>] [ENV <VAR=value...>])
#   One GoogleTest program; its cases become ctest tests named Suite.Case.
function(zorvane_add_test name)
  cmake_parse_arguments(ARG "" "" "LABELS;SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zorvane zorvane_test_support GTest::gtest GTest::gmock GTest::gtest_main ${ARG_LIBS})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  set(_props LABELS "${ARG_LABELS}")
  if(ARG_ENV)
    list(APPEND _props ENVIRONMENT "${ARG_ENV}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${_props})
endfunction()

# zorvane_add_bench(<name> SOURCES <files...> [LIBS <libs...>])
function(zorvane_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zorvane benchmark::benchmark ${ARG_LIBS})
endfunction()
