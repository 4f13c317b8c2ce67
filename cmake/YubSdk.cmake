# libyub_sdk.so: the instant-messaging library behind its C interface.
#
# Sources are picked up by folder, so adding a file never means editing this
# list. They compile once, into an object library; from it come
#   yub_sdk           libyub_sdk.so, which exports only the C interface: names
#                     marked YUB_SDK_EXPORT, further limited by a version script
#                     to `yub_` names, and
#   yub_sdk_internal  what unit tests link to reach internal classes directly
#                     (yub_add_internal_library below).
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

# yub_compile_library(<target> <OBJECT|SHARED> VISIBILITY <hidden|default>
#                     DEFINE <macro> SOURCES <files...> LIBS <private libs...>)
#   One C library's sources compiled as <target>: position-independent, on
#   zorvane, with the tree (yub_lib/..., c_sdk/...) and include/ (the public C
#   headers) as include roots, DEFINE marking the library being built.
function(yub_compile_library target type)
  cmake_parse_arguments(ARG "" "VISIBILITY;DEFINE" "SOURCES;LIBS" ${ARGN})
  add_library(${target} ${type} ${ARG_SOURCES})
  if(ARG_VISIBILITY STREQUAL "hidden")
    set(_inlines_hidden ON)
  else()
    set(_inlines_hidden OFF)
  endif()
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET ${ARG_VISIBILITY}
    CXX_VISIBILITY_PRESET ${ARG_VISIBILITY}
    VISIBILITY_INLINES_HIDDEN ${_inlines_hidden})
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINE})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>
    $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>)
  target_link_libraries(${target} PUBLIC zorvane PRIVATE ${ARG_LIBS})
endfunction()

# yub_add_internal_library(<target> OBJECTS <object library> LIBS <private libs...>)
#   What unit tests link to reach a library's internal classes (never
#   installed), made of the shipped library's own objects. With
#   ZORVANE_SHARED_TEST_LIBRARIES a shared library: those objects were then
#   compiled with every name visible (YUB_OBJECT_VISIBILITY), since a linker
#   cannot export a hidden name, and inline functions stay visible too, so a
#   test and the library share one copy of their statics as they did in one
#   program; the shipped library still exports only what its version script
#   names. Otherwise a static archive.
function(yub_add_internal_library target)
  cmake_parse_arguments(ARG "" "OBJECTS" "LIBS" ${ARGN})
  if(ZORVANE_SHARED_TEST_LIBRARIES)
    add_library(${target} SHARED $<TARGET_OBJECTS:${ARG_OBJECTS}>)
    target_include_directories(${target} PUBLIC $<TARGET_PROPERTY:${ARG_OBJECTS},INTERFACE_INCLUDE_DIRECTORIES>)
    target_link_libraries(${target} PUBLIC zorvane PRIVATE ${ARG_LIBS})
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  else()
    add_library(${target} STATIC $<TARGET_OBJECTS:${ARG_OBJECTS}>)
    target_link_libraries(${target} PUBLIC ${ARG_OBJECTS})
  endif()
endfunction()

# The libraries' sources compile once: hidden names for the shipped
# libraries, unless the test internals are shared libraries made of the same
# objects (sanitizer builds), which must see every name.
if(ZORVANE_SHARED_TEST_LIBRARIES)
  set(YUB_OBJECT_VISIBILITY default)
else()
  set(YUB_OBJECT_VISIBILITY hidden)
endif()

set(_yub_libs SQLite::SQLite3 OpenSSL::Crypto CURL::libcurl PkgConfig::PCRE2)
yub_compile_library(yub_sdk_objects OBJECT VISIBILITY ${YUB_OBJECT_VISIBILITY} DEFINE YUB_SDK_BUILDING
  SOURCES ${_yub_sources} LIBS ${_yub_libs})
yub_add_internal_library(yub_sdk_internal OBJECTS yub_sdk_objects LIBS ${_yub_libs})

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
  LIBS zorvane ${_yub_libs})

# yub_add_test(<name> [SERIAL] LABELS <labels...> SOURCES <files...> [LIBS <libs...>] [ENV <VAR=value...>])
#   A GoogleTest program that links the library's internals, with
#   the IM library's fixtures (tests/support/yub/).
function(yub_add_test name)
  cmake_parse_arguments(ARG "SERIAL" "" "LABELS;SOURCES;LIBS;ENV" ${ARGN})
  set(_serial)
  if(ARG_SERIAL)
    set(_serial SERIAL)
  endif()
  zorvane_add_test(${name} ${_serial} LABELS ${ARG_LABELS} SOURCES ${ARG_SOURCES}
    LIBS yub_test_support yub_sdk_internal ${ARG_LIBS} ENV ${ARG_ENV})
endfunction()
