# libzorvane.so: the foundation and the core link engine, with the platform
# stand-ins they run on compiled in. It is built from four layers, each a
# static library that sees only its own and lower layers' headers:
#
#   zorvane_platform   platform/base, platform/socket, platform/system
#   zorvane_extension  extension/
#   zorvane_net        net/
#   zorvane_core       core/core/
#
# New sources are picked up by folder, so adding a file never means editing
# this list. Everything is compiled with hidden symbols; what other libraries
# use is marked ZORVANE_EXPORT ("zorvane_export.h", at the bottom
# layer so every layer can mark its classes) and is all that
# libzorvane.so exports.
include(${CMAKE_SOURCE_DIR}/cmake/ZorvaneLayers.cmake)

zorvane_add_layer(zorvane_platform
  SOURCE_DIRS platform/base platform/socket platform/system
  INCLUDE_ROOT platform
  PUBLIC_LIBS Threads::Threads
  PRIVATE_LIBS PkgConfig::LIBEVENT ${CMAKE_DL_LIBS})

zorvane_add_layer(zorvane_extension
  SOURCE_DIRS extension
  INCLUDE_AS extension
  DEPENDS zorvane_platform
  PUBLIC_LIBS PkgConfig::JSONCPP
  PRIVATE_LIBS OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB SQLite::SQLite3 PkgConfig::MINIZIP)

zorvane_add_layer(zorvane_net
  SOURCE_DIRS net
  INCLUDE_AS net
  DEPENDS zorvane_extension
  PRIVATE_LIBS CURL::libcurl PkgConfig::LIBUV OpenSSL::SSL OpenSSL::Crypto)

zorvane_add_layer(zorvane_core
  SOURCE_DIRS core/core
  INCLUDE_AS core
  DEPENDS zorvane_net
  PRIVATE_LIBS OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB)

set(ZORVANE_LAYERS zorvane_platform zorvane_extension zorvane_net zorvane_core)
foreach(layer ${ZORVANE_LAYERS})
  # OpenSSL 3 deprecations are errors: the crypto code must use the current API.
  target_compile_options(${layer} PRIVATE -Werror=deprecated-declarations)
endforeach()

# Tests of internals link the layers directly; they then hold their own copy
# of the process-wide singletons, so they must not load a library that links
# libzorvane.so as well.
add_library(zorvane_static INTERFACE)
target_link_libraries(zorvane_static INTERFACE zorvane_core)

# The library is made of the layers' own objects (not their archives, which
# would let the linker drop what no other object calls).
set(_layer_objects)
foreach(layer ${ZORVANE_LAYERS})
  list(APPEND _layer_objects $<TARGET_OBJECTS:${layer}>)
endforeach()
add_library(zorvane SHARED ${_layer_objects})
target_link_libraries(zorvane PRIVATE
  OpenSSL::SSL OpenSSL::Crypto CURL::libcurl ZLIB::ZLIB SQLite::SQLite3
  PkgConfig::LIBUV PkgConfig::LIBEVENT PkgConfig::MINIZIP ${CMAKE_DL_LIBS})
# Users get the layers' headers and what those headers need, not the archives.
foreach(layer ${ZORVANE_LAYERS})
  target_include_directories(zorvane INTERFACE $<TARGET_PROPERTY:${layer},INTERFACE_INCLUDE_DIRECTORIES>)
endforeach()
# jsoncpp is public: the library calls it and its headers hand out Json
# values. Nothing is left undefined, so a dependency the library uses but
# does not declare stops its own link instead of a host's first start.
target_link_libraries(zorvane PUBLIC Threads::Threads PkgConfig::JSONCPP)
target_link_options(zorvane PRIVATE -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/zorvane_exports.map
  -Wl,--no-undefined)
set_target_properties(zorvane PROPERTIES OUTPUT_NAME zorvane
  LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/zorvane_exports.map)
include(${CMAKE_SOURCE_DIR}/cmake/GitCommitInfo.cmake)
