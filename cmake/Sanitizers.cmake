# ZORVANE_SANITIZE=address gives ASan+UBSan (what CI runs); =thread gives TSan.
if(ZORVANE_SANITIZE STREQUAL "address")
  set(_san_flags -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
elseif(ZORVANE_SANITIZE STREQUAL "thread")
  set(_san_flags -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT ZORVANE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ZORVANE_SANITIZE must be address, thread or empty")
endif()
if(_san_flags)
  add_compile_options(${_san_flags})
  add_link_options(${_san_flags})
  # Debug-only checks (thread affinity) stay on whatever the build type:
  # sanitizer runs are where a wrong-thread call is meant to surface.
  add_compile_definitions(ZORVANE_DCHECK_ALWAYS_ON)
endif()

# A sanitizer build carries line tables only: its reports keep their
# file:line stack traces, while objects and programs lose a fifth of their
# size and link faster. ZORVANE_SANITIZE_FULL_DEBUG_INFO=ON keeps variables
# and types for a debugger.
option(ZORVANE_SANITIZE_FULL_DEBUG_INFO "Full debug information in sanitizer builds" OFF)
if(_san_flags AND NOT ZORVANE_SANITIZE_FULL_DEBUG_INFO)
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
endif()

# Sanitizer checks leave millions of pointers to their source locations in
# the programs' data; as position-independent executables each needs a
# run-time relocation, a third of every test program's size. Programs of a
# sanitizer build link at a fixed address instead (the code itself is
# unchanged, so compiled objects are shared with other builds).
# Their line tables are compressed at link time for the same reason: the
# symbolizer reads them as they are.
if(_san_flags)
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>
                   -Wl,--compress-debug-sections=zlib)
endif()
