// Checked thread affinity: a method that must run on one numbered thread
// states it with DCHECK_ON_THREAD(id) as its first line, so that a call from
// the wrong thread stops a debug or sanitizer build at once instead of racing
// silently. Release builds compile the check out.
#ifndef EXTENSION_THREAD_THREAD_CHECKER_H_
#define EXTENSION_THREAD_THREAD_CHECKER_H_

#include <cstdint>

#include "base/location.h"
#include "extension/thread/thread_manager.h"
#include "zorvane_export.h"

#if !defined(NDEBUG) || defined(ZORVANE_DCHECK_ALWAYS_ON)
#define ZORVANE_DCHECK_IS_ON 1
#else
#define ZORVANE_DCHECK_IS_ON 0
#endif

namespace nbase {

// Logs the calling thread's number, the expected one, where the check stands
// and where the running task was posted from (the stack of a posted task ends
// at its loop, so the poster is the useful half), then aborts.
[[noreturn]] ZORVANE_EXPORT void ThreadCheckFailed(int64_t expected_thread,
                                                   const tracked_objects::Location& check);

}  // namespace nbase

#if ZORVANE_DCHECK_IS_ON
#define DCHECK_ON_THREAD(thread_id)                                          \
  do {                                                                       \
    const int64_t dcheck_expected_thread = static_cast<int64_t>(thread_id);  \
    if (!::nbase::ThreadManager::IsCurrentThread(dcheck_expected_thread))    \
      ::nbase::ThreadCheckFailed(dcheck_expected_thread, FROM_HERE);         \
  } while (0)
#else
// Still compiled, never evaluated: a check that stops naming a thread fails
// to build in every configuration.
#define DCHECK_ON_THREAD(thread_id)     \
  do {                                  \
    if (false) (void)(thread_id);       \
  } while (0)
#endif

#endif  // EXTENSION_THREAD_THREAD_CHECKER_H_
