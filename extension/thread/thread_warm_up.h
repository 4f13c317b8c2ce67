// A thread that the library makes anew at every start-up meets the login
// with a stack and a malloc arena whose pages it has never touched, and each
// first touch is a page fault, dear when it traps to a hypervisor. Touching
// them while the thread starts moves those faults to start-up.
#ifndef EXTENSION_THREAD_THREAD_WARM_UP_H_
#define EXTENSION_THREAD_THREAD_WARM_UP_H_

#include <cstddef>

#include "zorvane_export.h"

namespace nbase {

// Deep enough for an SQLite open and a file copy's buffer below it.
constexpr size_t kWarmStackBytes = 64 * 1024;
// About what the core thread's arena grows by during a returning login.
constexpr size_t kWarmHeapBytes = 256 * 1024;

// Touches the next kWarmStackBytes of the calling thread's stack and
// `heap_bytes` of its malloc arena (in whole pieces of 32 KB), and frees
// what it took: later work on the thread finds those pages in place.
ZORVANE_EXPORT void WarmCurrentThread(size_t heap_bytes = kWarmHeapBytes);

}  // namespace nbase

#endif  // EXTENSION_THREAD_THREAD_WARM_UP_H_
