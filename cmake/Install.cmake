# What `cmake --install` puts in place for a host: the shared libraries with
# versioned SONAMEs, the public C headers, a pkg-config file (yub_sdk.pc) and a
# CMake package (find_package(yub_sdk) gives the target yub_sdk::yub_sdk).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZORVANE_VERSION 1.0.0)
set(ZORVANE_SOVERSION 1)
set_target_properties(zorvane PROPERTIES VERSION ${ZORVANE_VERSION} SOVERSION ${ZORVANE_SOVERSION})

install(TARGETS yub_sdk zorvane LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/yub_sdk DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")

# The package names the installed files itself (an imported target), so a
# host needs none of the build's own dependencies to find it.
set(_yub_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/yub_sdk)
set(YUB_SDK_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR})
set(YUB_SDK_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/install/yub_sdkConfig.cmake.in
  ${CMAKE_BINARY_DIR}/install/yub_sdkConfig.cmake INSTALL_DESTINATION ${_yub_cmake_dir}
  PATH_VARS YUB_SDK_INSTALL_LIBDIR YUB_SDK_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/install/yub_sdkConfigVersion.cmake
  VERSION ${YUB_SDK_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/install/yub_sdkConfig.cmake
  ${CMAKE_BINARY_DIR}/install/yub_sdkConfigVersion.cmake DESTINATION ${_yub_cmake_dir})

# The pkg-config file finds its prefix from where it lies, so any install
# prefix works.
configure_file(${CMAKE_SOURCE_DIR}/cmake/install/yub_sdk.pc.in ${CMAKE_BINARY_DIR}/install/yub_sdk.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/yub_sdk.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The chatroom library: the same three pieces (library, headers, pkg-config
# file yub_chatroom_sdk.pc, find_package(yub_chatroom_sdk) giving
# yub_chatroom_sdk::yub_chatroom_sdk).
install(TARGETS yub_chatroom_sdk LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/yub_chatroom_sdk DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")
set(_yub_chatroom_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/yub_chatroom_sdk)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/install/yub_chatroom_sdkConfig.cmake.in
  ${CMAKE_BINARY_DIR}/install/yub_chatroom_sdkConfig.cmake INSTALL_DESTINATION ${_yub_chatroom_cmake_dir}
  PATH_VARS YUB_SDK_INSTALL_LIBDIR YUB_SDK_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/install/yub_chatroom_sdkConfigVersion.cmake
  VERSION ${YUB_CHATROOM_SDK_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/install/yub_chatroom_sdkConfig.cmake
  ${CMAKE_BINARY_DIR}/install/yub_chatroom_sdkConfigVersion.cmake DESTINATION ${_yub_chatroom_cmake_dir})
configure_file(${CMAKE_SOURCE_DIR}/cmake/install/yub_chatroom_sdk.pc.in
  ${CMAKE_BINARY_DIR}/install/yub_chatroom_sdk.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/yub_chatroom_sdk.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
