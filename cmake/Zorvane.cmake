# Helpers shared by every test and benchmark folder.

# The ctest COST of tests that take many seconds (label slow, the benchmarks'
# runs). A run without the timings of an earlier one (a fresh clone) starts
# them first, so they overlap the short ones instead of running alone at the
# end.
set(ZORVANE_LONG_TEST_COST 1000)
# A test that hangs is cut off long before ctest's own 25 minutes, so one
# deadlock cannot eat a CI run's time; "slow" tests get a longer allowance.
set(ZORVANE_TEST_TIMEOUT 300)
set(ZORVANE_SLOW_TEST_TIMEOUT 900)

# Test programs and benchmarks reach the libraries' internals (the IM and
# chatroom libraries' classes, the development server) through libraries of
# their own. In a sanitizer build those are shared libraries: instrumented,
# the internals come to hundreds of megabytes, which a static archive put
# into each of some 150 programs; a shared library holds them once and each
# program carries only its own code. Other builds keep static archives, so
# benchmark figures measure the code as the shipped libraries compile it.
if(ZORVANE_SANITIZE STREQUAL "")
  set(_shared_test_libraries_default OFF)
else()
  set(_shared_test_libraries_default ON)
endif()
option(ZORVANE_SHARED_TEST_LIBRARIES "Test programs link the libraries' internals as shared libraries"
  ${_shared_test_libraries_default})
if(ZORVANE_SHARED_TEST_LIBRARIES)
  set(ZORVANE_TEST_LIBRARY_TYPE SHARED)
else()
  set(ZORVANE_TEST_LIBRARY_TYPE STATIC)
endif()

# zorvane_add_test(<name> [INTERNALS] [SERIAL] LABELS <labels...> SOURCES <files...> [LIBS <libs...>] [ENV <VAR=value...>])
#   One GoogleTest program; each of its suites becomes a ctest test named
#   after the suite (cmake/SuiteTests.cmake).
#   It links libzorvane.so and so sees what the library exports; INTERNALS
#   links the layers themselves instead, for suites of unexported code (such
#   a program has its own copy of the process-wide singletons and must not
#   load another library that links libzorvane.so).
function(zorvane_add_test name)
  cmake_parse_arguments(ARG "INTERNALS;SERIAL" "" "LABELS;SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_INTERNALS)
    set(_zorvane zorvane_static)
  else()
    set(_zorvane zorvane)
  endif()
  target_link_libraries(${name} PRIVATE zorvane_test_support ${_zorvane} GTest::gtest GTest::gmock GTest::gtest_main ${ARG_LIBS})
  zorvane_add_pch(zorvane_test_pch HEADERS ${ZORVANE_TEST_PCH_HEADERS} LIBS GTest::gtest PkgConfig::JSONCPP)
  zorvane_reuse_pch(${name} zorvane_test_pch)
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  set(_props TIMEOUT ${ZORVANE_TEST_TIMEOUT})
  if("slow" IN_LIST ARG_LABELS)
    set(_props COST ${ZORVANE_LONG_TEST_COST} TIMEOUT ${ZORVANE_SLOW_TEST_TIMEOUT})
  endif()
  if(ARG_SERIAL)
    list(APPEND _props SERIAL)
  endif()
  zorvane_add_suite_tests(${name} LABELS ${ARG_LABELS} ENVIRONMENT ${ARG_ENV} ${_props})
endfunction()

# The HTTP/1.1 server, the connection acceptor, the loopback listener and the
# hex writing of tests/support/, which the development server (devserver/)
# serves discovery and its links and writes its tokens with and the test
# servers build on.
set(ZORVANE_LOOPBACK_HTTP_SOURCES
  ${CMAKE_SOURCE_DIR}/tests/support/hex.cc
  ${CMAKE_SOURCE_DIR}/tests/support/connection_acceptor.cc
  ${CMAKE_SOURCE_DIR}/tests/support/http_server/http_server.cc
  ${CMAKE_SOURCE_DIR}/tests/support/loopback_listener.cc)

# zorvane_add_loopback_http()
#   The library zorvane_loopback_http of those. Made once.
function(zorvane_add_loopback_http)
  if(TARGET zorvane_loopback_http)
    return()
  endif()
  add_library(zorvane_loopback_http ${ZORVANE_TEST_LIBRARY_TYPE} ${ZORVANE_LOOPBACK_HTTP_SOURCES})
  target_include_directories(zorvane_loopback_http PUBLIC ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(zorvane_loopback_http PUBLIC Threads::Threads PRIVATE OpenSSL::SSL OpenSSL::Crypto)
endfunction()

# zorvane_add_test_support()
#   The library zorvane_test_support: the files directly in tests/support/ and
#   in its subfolders that have no CMakeLists.txt of their own (test servers,
#   fixtures), with the development server they build on. Test suites and
#   benchmark programs link it; it needs no GoogleTest, so benchmarks build
#   with the tests off. Made once.
function(zorvane_add_test_support)
  if(TARGET zorvane_test_support)
    return()
  endif()
  set(_root ${CMAKE_SOURCE_DIR}/tests/support)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${_root}/*.cc ${_root}/*.cpp)
  list(REMOVE_ITEM _sources ${ZORVANE_LOOPBACK_HTTP_SOURCES})
  # The slow-disk hook defines the process's fsync and fdatasync: only the
  # programs that name it among their sources get it.
  list(REMOVE_ITEM _sources ${_root}/slow_disk.cc)
  file(GLOB _dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${_root}/*)
  foreach(dir ${_dirs})
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt)
      list(FILTER _sources EXCLUDE REGEX "^${dir}/")
    endif()
  endforeach()
  # Compiled against zorvane's headers, it links neither libzorvane.so nor
  # the layers: each program links one of the two, so no program holds two
  # copies of the process-wide singletons.
  add_library(zorvane_test_support STATIC ${_sources})
  target_include_directories(zorvane_test_support PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests
    $<TARGET_PROPERTY:zorvane,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(zorvane_test_support PUBLIC yub_devserver_lib zorvane_loopback_http
    Threads::Threads PkgConfig::JSONCPP
    PRIVATE OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB)
endfunction()

# zorvane_add_test_objects(<name> SOURCES <files...> [LIBS <libs...>])
#   Helpers that several programs compile in (fixtures, harnesses): compiled
#   once, as an object library the programs name in their LIBS. LIBS give
#   the headers and flags the helpers need; since every program that names
#   the library links them too, they must not hold a zorvane the program
#   would not link itself.
function(zorvane_add_test_objects name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# zorvane_add_link_harness()
#   zorvane_link_harness: the link suites' client harness (tests/link/), which
#   the development server's suite and the link and login benchmarks drive
#   too, against whichever zorvane each program links. Made once.
function(zorvane_add_link_harness)
  if(TARGET zorvane_link_harness)
    return()
  endif()
  zorvane_add_test_objects(zorvane_link_harness
    SOURCES ${CMAKE_SOURCE_DIR}/tests/link/link_harness.cc
    LIBS zorvane_test_support)
  target_include_directories(zorvane_link_harness PUBLIC ${CMAKE_SOURCE_DIR}/tests/link)
endfunction()

# zorvane_add_bench(<name> [INTERNALS] SOURCES <files...> [LIBS <libs...>])
#   One Google Benchmark program (INTERNALS as for zorvane_add_test). With
#   the tests on, it is also a ctest test (Bench.<name>, label bench) that
#   runs every benchmark once for a moment, so a program that no longer
#   builds or runs fails the suite, and so does a case that reports an error
#   (state.SkipWithError: the program itself still exits 0).
#   ZORVANE_BENCH_SMOKE is set there, for a program whose fixed workload
#   would be too long for that run.
function(zorvane_add_bench name)
  cmake_parse_arguments(ARG "INTERNALS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_INTERNALS)
    set(_zorvane zorvane_static)
  else()
    set(_zorvane zorvane)
  endif()
  # LIBS first: a static helper library (the test support) needs zorvane
  # after it on the link line.
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${_zorvane} benchmark::benchmark)
  if(ZORVANE_BUILD_TESTS)
    add_test(NAME Bench.${name} COMMAND ${name} --benchmark_min_time=0.000001)
    set_tests_properties(Bench.${name} PROPERTIES LABELS bench ENVIRONMENT "ZORVANE_BENCH_SMOKE=1;YUB_DEVSERVER_LOG=quiet"
      FAIL_REGULAR_EXPRESSION "ERROR OCCURRED"
      COST ${ZORVANE_LONG_TEST_COST} TIMEOUT ${ZORVANE_SLOW_TEST_TIMEOUT})
  endif()
endfunction()

# zorvane_install_test(<target>)
#   Gives a suite that installs this build and builds C hosts against it
#   (tests/support/installed_host.h) what that takes: the cmake program, this
#   tree, its install prefix and library folder (as GNUInstallDirs made them),
#   the C compiler and the flags this build's sanitizers ask of a host.
function(zorvane_install_test target)
  if(ZORVANE_SANITIZE STREQUAL "address")
    set(_host_sanitize "-fsanitize=address,undefined")
  elseif(ZORVANE_SANITIZE STREQUAL "thread")
    set(_host_sanitize "-fsanitize=thread")
  else()
    set(_host_sanitize "")
  endif()
  target_compile_definitions(${target} PRIVATE
    YUB_TEST_CMAKE="${CMAKE_COMMAND}"
    YUB_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}"
    YUB_TEST_INSTALL_PREFIX="${CMAKE_INSTALL_PREFIX}"
    YUB_TEST_INSTALL_LIBDIR="${CMAKE_INSTALL_FULL_LIBDIR}"
    YUB_TEST_C_COMPILER="${CMAKE_C_COMPILER}"
    YUB_TEST_SANITIZE_FLAGS="${_host_sanitize}")
endfunction()
