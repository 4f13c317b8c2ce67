/*
 * Reports a call made on the wrong thread and ends the process. The details are gathered into
 * locals first, so the log and stderr carry the same facts.
 */
#include "extension/thread/thread_checker.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/message_loop/message_loop.h"
#include "extension/log/log.h"
#include "extension/thread/framework_thread.h"

namespace nbase {

void ThreadCheckFailed(int64_t expected_thread, const tracked_objects::Location& check) {
  const std::string posted_from = base::MessageLoop::CurrentTaskPostedFrom().ToString();
  const std::string where = check.ToString();
  // Gives -1 on a thread without a managed id. The cast to long long matches %lld whatever type
  // int64_t is.
  const long long current = static_cast<long long>(FrameworkThread::CurrentManagedThreadId());
  const long long expected = static_cast<long long>(expected_thread);
  YLOG_ERR("Wrong thread: running on thread {0}, expected thread {1}, at {2}; the running task was posted from {3}")
      << current << expected << where << posted_from;
  // The log may be staged or not yet set up; stderr reaches whoever watches.
  std::fprintf(stderr,
               "Wrong thread: running on thread %lld, expected thread %lld, at %s; the running task "
               "was posted from %s\n",
               current, expected, where.c_str(), posted_from.c_str());
  // Flushed by hand, as abort need not flush streams.
  std::fflush(stderr);
  std::abort();
}

}  // namespace nbase
