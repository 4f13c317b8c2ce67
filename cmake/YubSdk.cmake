# libyub_sdk.so: the instant-messaging library behind its C interface.
#
# Sources are picked up by folder, so adding a file never means editing this
# list. They compile once into an object library; from those objects come
#   yub_sdk_internal  a static archive (PIC, hidden visibility) that unit tests
#                     link to reach internal classes directly, and
#   yub_sdk           libyub_sdk.so, which exports only the C interface: names
#                     marked YUB_SDK_EXPORT, further limited by a version script
#                     to `yub_` names.
set(YUB_SDK_SOURCE_DIRS
  yub_service
  yub_lib
  c_sdk/yub/api
  c_sdk/common
)
set(_yub_sources)
foreach(dir ${YUB_SDK_SOURCE_DIRS})
  file(GLOB_RECURSE _found CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/${dir}/*.cc ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  list(APPEND _yub_sources ${_found})
endforeach()

# Layers point one way: C interface -> managers (yub_lib) -> services
# (yub_service) -> zorvane. A lower layer that includes a higher one stops the
# configure step, naming the file.
include(${CMAKE_CURRENT_LIST_DIR}/LayerSeesOnly.cmake)
function(yub_check_layer dir)
  layer_refuse_includes(${CMAKE_SOURCE_DIR}/${dir} "a higher layer (${ARGN})" ${ARGN})
endfunction()

# The public headers (yub_sdk/) belong to the C interface: the layers below
# keep their own twins (result codes: yub_lib/api/yub_res_code.h).
yub_check_layer(yub_service yub_lib c_sdk yub_sdk)
yub_check_layer(yub_lib c_sdk yub_sdk)

# The C interface reaches the core and the services only through the
# managers: besides its own folder and the public headers it includes yub_lib/.
set(YUB_C_INTERFACE_SEES c_sdk yub_lib include yub_sdk)
layer_check_sees_only(${CMAKE_SOURCE_DIR} c_sdk/yub/api ${YUB_C_INTERFACE_SEES})
layer_refuse_includes(${CMAKE_SOURCE_DIR}/c_sdk/yub/api "the chatroom library's C interface" c_sdk/yub_chatroom)

# The C adaptor both libraries compile in: it sees the foundation's log and
# nothing of either library.
set(YUB_C_ADAPTOR_SEES c_sdk extension)
layer_check_sees_only(${CMAKE_SOURCE_DIR} c_sdk/common ${YUB_C_ADAPTOR_SEES})
layer_refuse_includes(${CMAKE_SOURCE_DIR}/c_sdk/common "a library's C interface" c_sdk/yub c_sdk/yub_chatroom)

set(YUB_SDK_VERSION 1.0.0)
set(YUB_SDK_SOVERSION 1)

add_library(yub_sdk_objects OBJECT ${_yub_sources})
set_target_properties(yub_sdk_objects PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  C_VISIBILITY_PRESET hidden
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_compile_definitions(yub_sdk_objects PRIVATE YUB_SDK_BUILDING)
target_include_directories(yub_sdk_objects PUBLIC
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>            # yub_lib/..., yub_service/..., c_sdk/...
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>)   # yub_sdk/... (public C headers)
target_link_libraries(yub_sdk_objects PUBLIC zorvane
  PRIVATE SQLite::SQLite3 OpenSSL::Crypto CURL::libcurl PkgConfig::PCRE2)

# Unit tests link this to test internal classes (never installed).
add_library(yub_sdk_internal STATIC $<TARGET_OBJECTS:yub_sdk_objects>)
target_link_libraries(yub_sdk_internal PUBLIC yub_sdk_objects)

# yub_add_c_library(<target> OBJECTS <object library> MAP <version script>
#                   VERSION <v> SOVERSION <s> LIBS <private libs...>)
#   One of the shared libraries behind a C interface: its exports are what the
#   version script names, nothing is left undefined, and its public headers
#   are include/ in the tree and once installed.
function(yub_add_c_library target)
  cmake_parse_arguments(ARG "" "OBJECTS;MAP;VERSION;SOVERSION" "LIBS" ${ARGN})
  add_library(${target} SHARED $<TARGET_OBJECTS:${ARG_OBJECTS}>)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:include>)
  target_link_options(${target} PRIVATE -Wl,--version-script=${ARG_MAP} -Wl,--no-undefined)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${target}
    VERSION ${ARG_VERSION}
    SOVERSION ${ARG_SOVERSION}
    LINK_DEPENDS ${ARG_MAP})
endfunction()

yub_add_c_library(yub_sdk OBJECTS yub_sdk_objects MAP ${CMAKE_SOURCE_DIR}/c_sdk/yub/yub_sdk.map
  VERSION ${YUB_SDK_VERSION} SOVERSION ${YUB_SDK_SOVERSION}
  LIBS zorvane SQLite::SQLite3 OpenSSL::Crypto CURL::libcurl PkgConfig::PCRE2)

# yub_add_test(<name> LABELS <labels...> SOURCES <files...> [LIBS <libs...>] [ENV <VAR=value...>])
#   A GoogleTest program that links the library's internals statically, with
#   the IM library's fixtures (tests/support/yub/).
function(yub_add_test name)
  cmake_parse_arguments(ARG "" "" "LABELS;SOURCES;LIBS;ENV" ${ARGN})
  zorvane_add_test(${name} LABELS ${ARG_LABELS} SOURCES ${ARG_SOURCES}
    LIBS yub_test_support yub_sdk_internal ${ARG_LIBS} ENV ${ARG_ENV})
endfunction()
