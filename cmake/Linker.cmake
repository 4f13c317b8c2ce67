# The sanitizer build links some sixty programs of 100+ MB each (the IM
# library's internals, instrumented, with debug information); lld links them
# in about half the CPU time of the default linker, which on a small CI
# machine is minutes. ZORVANE_LINKER=default keeps the compiler's own.
set(ZORVANE_LINKER "lld" CACHE STRING "Linker for programs and libraries: lld, or default")
if(ZORVANE_LINKER STREQUAL "lld")
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld ZORVANE_HAVE_LLD)
  if(ZORVANE_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  else()
    message(STATUS "lld not found: linking with the default linker")
  endif()
elseif(NOT ZORVANE_LINKER STREQUAL "default")
  message(FATAL_ERROR "ZORVANE_LINKER must be lld or default")
endif()
