# A layer that does not skip: of a tree's folders (its top folders and the
# platform's include roots) the layer's files include only those named.
#
# layer_check_sees_only(<root> <dir> <allowed folders...>)
#   Stops with an error naming the first file of <root>/<dir> that includes
#   from another folder of the tree. Standard and package headers (<json/...>)
#   are not the tree's and stay free.
#
# As a script (the tests run it on probe trees):
#   cmake -DLAYER_ROOT=<root> -DLAYER_DIR=<dir> "-DLAYER_ALLOWED=a;b" -P LayerSeesOnly.cmake
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# layer_refuse_includes(<folder> <what> [<folders...>])
#   Stops with an error naming the first file under <folder> that includes
#   from one of <folders>, saying it includes <what>; or that climbs out of
#   its own folder with a relative path ("../../core/core/yub_core.h"), which
#   would pass any rule on include names while reaching any file of the tree.
function(layer_refuse_includes folder what)
  set(_include "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  set(_climbs "[^\">]*\\.\\./")
  if(ARGN)
    list(JOIN ARGN "|" _alternatives)
    set(_regex "${_include}((${_alternatives})/|${_climbs})")
  else()
    set(_regex "${_include}${_climbs}")
  endif()
  set(_depends CONFIGURE_DEPENDS)
  if(CMAKE_SCRIPT_MODE_FILE)
    set(_depends)
  endif()
  file(GLOB_RECURSE _files ${_depends} ${folder}/*.h ${folder}/*.cc ${folder}/*.cpp ${folder}/*.c)
  foreach(f ${_files})
    file(STRINGS ${f} _bad REGEX "${_regex}")
    if(_bad MATCHES "#[ \t]*include[ \t]*[\"<]${_climbs}")
      message(FATAL_ERROR "${f} includes past its own folder with a relative path "
                          "(name the header from an include root): ${_bad}")
    elseif(_bad)
      message(FATAL_ERROR "${f} includes ${what}: ${_bad}")
    endif()
  endforeach()
endfunction()

function(layer_check_sees_only root dir)
  file(GLOB _tops LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
  file(GLOB _platform LIST_DIRECTORIES true RELATIVE ${root}/platform ${root}/platform/*)
  set(_roots)
  foreach(top ${_tops})
    if(IS_DIRECTORY ${root}/${top} AND NOT top MATCHES "^\\." AND NOT top IN_LIST ARGN)
      list(APPEND _roots ${top})
    endif()
  endforeach()
  foreach(child ${_platform})
    if(IS_DIRECTORY ${root}/platform/${child} AND NOT child IN_LIST ARGN)
      list(APPEND _roots ${child})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _roots)
  layer_refuse_includes(${root}/${dir} "past the layers it may see (${ARGN})" ${_roots})
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED LAYER_ROOT)
  layer_check_sees_only(${LAYER_ROOT} ${LAYER_DIR} ${LAYER_ALLOWED})
endif()
