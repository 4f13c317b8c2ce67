# libyub_chatroom_sdk.so: the chatroom library behind its own C interface.
#
# Built the way libyub_sdk.so is (cmake/YubSdk.cmake): sources picked up by
# folder into one object library, the internals for unit tests
# (yub_chatroom_sdk_internal) and the shared library, which exports only its C
# interface. It shares the C adaptor (c_sdk/common) with the IM library and
# nothing else of it: each library reaches the other only through the host.
set(YUB_CHATROOM_SDK_SOURCE_DIRS
  yub_chatroom_service
  yub_chatroom_lib
  c_sdk/yub_chatroom/api
  c_sdk/common
)
set(_yub_chatroom_sources)
foreach(dir ${YUB_CHATROOM_SDK_SOURCE_DIRS})
  file(GLOB_RECURSE _found CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/${dir}/*.cc ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  list(APPEND _yub_chatroom_sources ${_found})
endforeach()

# Layers point one way: C interface -> managers (yub_chatroom_lib) -> services
# (yub_chatroom_service) -> zorvane; and neither library's layers include the
# other library's.
set(_im_library_folders yub_lib yub_service c_sdk/yub yub_sdk)
layer_refuse_includes(${CMAKE_SOURCE_DIR}/yub_chatroom_service "a higher layer or the IM library"
  yub_chatroom_lib c_sdk yub_chatroom_sdk ${_im_library_folders})
layer_refuse_includes(${CMAKE_SOURCE_DIR}/yub_chatroom_lib "a higher layer or the IM library"
  c_sdk yub_chatroom_sdk ${_im_library_folders})
layer_refuse_includes(${CMAKE_SOURCE_DIR}/yub_lib "the chatroom library" yub_chatroom_lib yub_chatroom_service)
layer_refuse_includes(${CMAKE_SOURCE_DIR}/yub_service "the chatroom library" yub_chatroom_lib yub_chatroom_service)

set(YUB_CHATROOM_C_INTERFACE_SEES c_sdk yub_chatroom_lib include yub_chatroom_sdk)
layer_check_sees_only(${CMAKE_SOURCE_DIR} c_sdk/yub_chatroom/api ${YUB_CHATROOM_C_INTERFACE_SEES})
layer_refuse_includes(${CMAKE_SOURCE_DIR}/c_sdk/yub_chatroom/api "the IM library's C interface" c_sdk/yub)

set(YUB_CHATROOM_SDK_VERSION 1.0.0)
set(YUB_CHATROOM_SDK_SOVERSION 1)

yub_compile_library(yub_chatroom_sdk_objects OBJECT VISIBILITY ${YUB_OBJECT_VISIBILITY}
  DEFINE YUB_CHATROOM_SDK_BUILDING SOURCES ${_yub_chatroom_sources} LIBS OpenSSL::Crypto)
yub_add_internal_library(yub_chatroom_sdk_internal OBJECTS yub_chatroom_sdk_objects LIBS OpenSSL::Crypto)

yub_add_c_library(yub_chatroom_sdk OBJECTS yub_chatroom_sdk_objects
  MAP ${CMAKE_SOURCE_DIR}/c_sdk/yub_chatroom/yub_chatroom_sdk.map
  VERSION ${YUB_CHATROOM_SDK_VERSION} SOVERSION ${YUB_CHATROOM_SDK_SOVERSION}
  LIBS zorvane OpenSSL::Crypto)

# yub_chatroom_add_test(<name> LABELS <labels...> SOURCES <files...> [LIBS <libs...>] [ENV <VAR=value...>])
#   A GoogleTest program that links the chatroom library's internals.
function(yub_chatroom_add_test name)
  cmake_parse_arguments(ARG "" "" "LABELS;SOURCES;LIBS;ENV" ${ARGN})
  zorvane_add_test(${name} LABELS ${ARG_LABELS} SOURCES ${ARG_SOURCES}
    LIBS yub_chatroom_sdk_internal ${ARG_LIBS} ENV ${ARG_ENV})
endfunction()
