# The source revision libzorvane reports about itself (GetGitCommitInfo),
# read when the build is configured. Outside a git checkout it stays zeros.
find_package(Git QUIET)
set(ZORVANE_GIT_COMMIT_ID "0000000000000000000000000000000000000000")
set(ZORVANE_GIT_COMMIT_SUMMARY "")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%H
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE _id ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%s
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE _summary ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(_id MATCHES "^[0-9a-f]+$")
    set(ZORVANE_GIT_COMMIT_ID "${_id}")
    string(REPLACE "\\" "\\\\" _summary "${_summary}")
    string(REPLACE "\"" "\\\"" _summary "${_summary}")
    set(ZORVANE_GIT_COMMIT_SUMMARY "${_summary}")
  endif()
endif()
# Rewritten only when the text changes, so an unchanged revision rebuilds nothing.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/zorvane_git_commit.h CONTENT
"#define ZORVANE_GIT_COMMIT_ID \"@ZORVANE_GIT_COMMIT_ID@\"
#define ZORVANE_GIT_COMMIT_SUMMARY \"@ZORVANE_GIT_COMMIT_SUMMARY@\"
" @ONLY)
set_source_files_properties(${CMAKE_SOURCE_DIR}/extension/system/sdk_version.cc PROPERTIES
  INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/generated)
