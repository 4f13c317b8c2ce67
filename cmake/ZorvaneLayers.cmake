# Layers of a library: each layer is a static library of one or more source
# folders that sees only its own headers and those of the layers it names
# below it, so an include that points up a layer fails to compile.
#
# zorvane_add_layer(<target>
#   SOURCE_DIRS <dirs...>      folders whose sources build the layer
#   INCLUDE_AS <dir>           a folder included by its own name ("net" for
#                              "net/http/x.h"), or
#   INCLUDE_ROOT <dir>         a folder whose children are included directly
#                              ("platform" for "base/time/time.h")
#   [DEPENDS <layers...>]      layers right below (their headers are visible)
#   [PUBLIC_LIBS <libs...>] [PRIVATE_LIBS <libs...>])
#
# INCLUDE_AS folders are reached through an include root of their own in the
# build tree (a link to the source folder), never through the source tree's
# top, so no layer sees a sibling or a layer above it by accident.
include(${CMAKE_CURRENT_LIST_DIR}/LayerSeesOnly.cmake)

function(zorvane_add_layer target)
  cmake_parse_arguments(ARG "" "INCLUDE_AS;INCLUDE_ROOT" "SOURCE_DIRS;DEPENDS;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  set(_sources)
  foreach(dir ${ARG_SOURCE_DIRS})
    # A relative include would reach past the include roots below.
    layer_refuse_includes(${CMAKE_SOURCE_DIR}/${dir} "")
    file(GLOB_RECURSE _found CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${dir}/*.cc ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    list(APPEND _sources ${_found})
  endforeach()
  if(NOT _sources)
    set(_sources ${CMAKE_SOURCE_DIR}/cmake/empty.cc)
  endif()

  if(ARG_INCLUDE_ROOT)
    set(_root ${CMAKE_SOURCE_DIR}/${ARG_INCLUDE_ROOT})
  else()
    set(_root ${CMAKE_BINARY_DIR}/layer_include/${target})
    get_filename_component(_name ${ARG_INCLUDE_AS} NAME)
    file(MAKE_DIRECTORY ${_root})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${ARG_INCLUDE_AS} ${_root}/${_name} SYMBOLIC)
  endif()

  add_library(${target} STATIC ${_sources})
  target_include_directories(${target} PUBLIC ${_root})
  target_compile_definitions(${target} PRIVATE ZORVANE_IMPLEMENTATION)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS} ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})

  # Every include root the layer sees, its own first (read by the tests that
  # prove a layer cannot include upwards).
  set(_visible ${_root})
  foreach(dep ${ARG_DEPENDS})
    get_target_property(_below ${dep} ZORVANE_VISIBLE_INCLUDES)
    list(APPEND _visible ${_below})
  endforeach()
  set_target_properties(${target} PROPERTIES ZORVANE_VISIBLE_INCLUDES "${_visible}")
endfunction()
