#include "base/threading/platform_thread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace base {

PlatformThreadId PlatformThread::CurrentId() {
  // The id cannot change for the life of the thread, so one system call per thread is enough.
  static thread_local PlatformThreadId id = static_cast<PlatformThreadId>(syscall(SYS_gettid));
  return id;
}

void PlatformThread::SetName(const char* name) {
  char truncated[16];
  strncpy(truncated, name, sizeof(truncated) - 1);
  truncated[sizeof(truncated) - 1] = '\0';
  pthread_setname_np(pthread_self(), truncated);
}

void PlatformThread::Sleep(TimeDelta duration) {
  struct timespec sleep_time;
  sleep_time.tv_sec = static_cast<time_t>(duration.InSeconds());
  sleep_time.tv_nsec = static_cast<long>((duration - TimeDelta::FromSeconds(duration.InSeconds()))
                                              .InMicroseconds() * 1000);
  struct timespec remaining;
  while (nanosleep(&sleep_time, &remaining) == -1 && errno == EINTR) sleep_time = remaining;
}

}  // namespace base
