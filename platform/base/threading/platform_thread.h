// Facts about the calling OS thread.
#ifndef BASE_THREADING_PLATFORM_THREAD_H_
#define BASE_THREADING_PLATFORM_THREAD_H_

#include <sys/types.h>

#include "base/time/time.h"
#include "zorvane_export.h"

namespace base {

using PlatformThreadId = pid_t;
constexpr PlatformThreadId kInvalidThreadId = 0;

class ZORVANE_EXPORT PlatformThread {
 public:
  PlatformThread() = delete;
  // The kernel's id of the calling thread (what ps and /proc show).
  static PlatformThreadId CurrentId();
  // Names the calling thread for debuggers; the kernel keeps the first 15 bytes.
  static void SetName(const char* name);
  static void Sleep(TimeDelta duration);
};

}  // namespace base

#endif  // BASE_THREADING_PLATFORM_THREAD_H_
