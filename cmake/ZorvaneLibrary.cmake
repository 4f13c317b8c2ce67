# libzorvane.so: the foundation and the core link engine, with the platform
# stand-ins they run on compiled in. New sources are picked up by folder, so
# adding a file never means editing this list.
set(ZORVANE_SOURCE_DIRS
  platform/base
  platform/socket
  platform/system
  extension
  net
  core/core
)
set(_zorvane_sources)
foreach(dir ${ZORVANE_SOURCE_DIRS})
  file(GLOB_RECURSE _found CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/${dir}/*.cc ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  list(APPEND _zorvane_sources ${_found})
endforeach()
if(NOT _zorvane_sources)
  set(_zorvane_sources ${CMAKE_SOURCE_DIR}/cmake/empty.cc)
endif()

add_library(zorvane SHARED ${_zorvane_sources})
target_include_directories(zorvane PUBLIC
  ${CMAKE_SOURCE_DIR}            # extension/..., net/..., core/core/...
  ${CMAKE_SOURCE_DIR}/platform   # base/... (our stand-in for the base kit)
)
# OpenSSL 3 deprecations are errors: the crypto code must use the current API.
target_compile_options(zorvane PRIVATE -Werror=deprecated-declarations)
target_link_libraries(zorvane
  PUBLIC Threads::Threads PkgConfig::JSONCPP
  PRIVATE OpenSSL::SSL OpenSSL::Crypto CURL::libcurl ZLIB::ZLIB SQLite::SQLite3
          PkgConfig::LIBUV PkgConfig::LIBEVENT PkgConfig::MINIZIP ${CMAKE_DL_LIBS})
set_target_properties(zorvane PROPERTIES OUTPUT_NAME zorvane)
include(${CMAKE_SOURCE_DIR}/cmake/GitCommitInfo.cmake)
