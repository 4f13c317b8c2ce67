#ifndef EXTENSION_THREAD_HOST_CALLBACKS_H_
#define EXTENSION_THREAD_HOST_CALLBACKS_H_

// The host callbacks the libraries run, counted across the process: how a
// host thread waiting for a library thread (a core thread's pace, the C
// interface's door) tells a thread held by the host from a slow one.
//
// A host that holds its mutex around its calls and takes it in its callbacks
// can hold the library thread a caller waits for: that thread is then inside
// a callback, waiting for what the caller holds, and no callback ends. A
// thread that is merely slow (a loaded machine, a server that answers late)
// either runs no callback or keeps ending them. So a caller gives up waiting
// early only when callbacks ran throughout its pause and none ended; else it
// waits longer, so that host threads calling without a pause go at the
// library's pace however slow it is.

#include <chrono>
#include <cstdint>

#include "zorvane_export.h"

namespace nbase {

// Marks, for its lifetime, that a host callback runs on this thread.
class ZORVANE_EXPORT HostCallbackMark {
 public:
  HostCallbackMark();
  ~HostCallbackMark();
  HostCallbackMark(const HostCallbackMark&) = delete;
  HostCallbackMark& operator=(const HostCallbackMark&) = delete;
};

// Host callbacks that ended so far: read before a pause, given to
// HostCallbacksHeldSince after it.
ZORVANE_EXPORT uint64_t HostCallbacksEnded();

// Host callbacks running now, on all threads, nested ones counted too.
ZORVANE_EXPORT int HostCallbacksRunningNow();

// Waits until no host callback runs, or for `most`; woken as the last one
// ends.
ZORVANE_EXPORT void WaitWhileHostCallbacksRun(std::chrono::microseconds most);

// True when a host callback runs now and none ended since `ended_before`
// was read: the library thread waited for may be held by the waiting caller.
ZORVANE_EXPORT bool HostCallbacksHeldSince(uint64_t ended_before);

}  // namespace nbase

#endif  // EXTENSION_THREAD_HOST_CALLBACKS_H_
