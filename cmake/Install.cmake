# What `cmake --install` puts in place for a host: the shared libraries with
# versioned SONAMEs and, for each C library, its public C headers, a
# pkg-config file (yub_sdk.pc) and a CMake package (find_package(yub_sdk)
# gives the target yub_sdk::yub_sdk).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZORVANE_VERSION 1.0.0)
set(ZORVANE_SOVERSION 1)
set_target_properties(zorvane PROPERTIES VERSION ${ZORVANE_VERSION} SOVERSION ${ZORVANE_SOVERSION})

install(TARGETS zorvane LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

set(YUB_SDK_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR})
set(YUB_SDK_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})

# The pkg-config files find the prefix from where they lie, as many folders
# up as the library folder is deep below it (lib/pkgconfig under /usr/local,
# lib/x86_64-linux-gnu/pkgconfig under /usr), so a staged (DESTDIR) or moved
# install names its own files. A folder given as an absolute path is named
# as it is.
file(RELATIVE_PATH YUB_PC_PREFIX_FROM_PCFILEDIR "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" YUB_PC_PREFIX_FROM_PCFILEDIR "${YUB_PC_PREFIX_FROM_PCFILEDIR}")
if(YUB_PC_PREFIX_FROM_PCFILEDIR STREQUAL "")
  set(YUB_PC_PREFIX_FROM_PCFILEDIR ".")
endif()
foreach(_dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${_dir}}")
    set(YUB_PC_${_dir} "${CMAKE_INSTALL_FULL_${_dir}}")
  else()
    set(YUB_PC_${_dir} "\${prefix}/${CMAKE_INSTALL_${_dir}}")
  endif()
endforeach()

# yub_install_c_library(<target> VERSION <version>)
#   One C library as a host finds it once installed: the library, its public
#   headers (include/<target>/), a CMake package and a pkg-config file, made
#   from cmake/install/<target>Config.cmake.in and <target>.pc.in.
#   The package names the installed files itself (an imported target), so a
#   host needs none of the build's own dependencies to find it; so does the
#   pkg-config file (above).
function(yub_install_c_library target)
  cmake_parse_arguments(ARG "" "VERSION" "" ${ARGN})
  install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/${target} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    FILES_MATCHING PATTERN "*.h")
  set(_templates ${CMAKE_SOURCE_DIR}/cmake/install)
  set(_made ${CMAKE_BINARY_DIR}/install)
  set(_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${target})
  configure_package_config_file(${_templates}/${target}Config.cmake.in ${_made}/${target}Config.cmake
    INSTALL_DESTINATION ${_cmake_dir} PATH_VARS YUB_SDK_INSTALL_LIBDIR YUB_SDK_INSTALL_INCLUDEDIR)
  write_basic_package_version_file(${_made}/${target}ConfigVersion.cmake
    VERSION ${ARG_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${_made}/${target}Config.cmake ${_made}/${target}ConfigVersion.cmake DESTINATION ${_cmake_dir})
  configure_file(${_templates}/${target}.pc.in ${_made}/${target}.pc @ONLY)
  install(FILES ${_made}/${target}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

# The IM library (find_package(yub_sdk) gives yub_sdk::yub_sdk) and the
# chatroom library (yub_chatroom_sdk::yub_chatroom_sdk).
yub_install_c_library(yub_sdk VERSION ${YUB_SDK_VERSION})
yub_install_c_library(yub_chatroom_sdk VERSION ${YUB_CHATROOM_SDK_VERSION})
