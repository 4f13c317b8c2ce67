#include "extension/thread/host_callbacks.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace nbase {

namespace {

std::atomic<int> g_running{0};
std::atomic<uint64_t> g_ended{0};
// Threads in WaitWhileHostCallbacksRun: only then does the last callback to
// end take the lock to wake them.
std::atomic<int> g_waiting{0};

std::mutex& NoneRunningLock() {
  static auto* const lock = new std::mutex;
  return *lock;
}

std::condition_variable& NoneRunning() {
  static auto* const none = new std::condition_variable;
  return *none;
}

}  // namespace

HostCallbackMark::HostCallbackMark() { g_running.fetch_add(1); }

HostCallbackMark::~HostCallbackMark() {
  // Counted as ended before it stops running: a reader that sees none
  // running has seen every end before it.
  g_ended.fetch_add(1);
  // A waiter counts itself before it reads the count of those running: if
  // it was not counted yet here, it reads none running.
  if (g_running.fetch_sub(1) == 1 && g_waiting.load() != 0) {
    std::lock_guard<std::mutex> hold(NoneRunningLock());
    NoneRunning().notify_all();
  }
}

uint64_t HostCallbacksEnded() { return g_ended.load(); }

int HostCallbacksRunningNow() { return g_running.load(); }

void WaitWhileHostCallbacksRun(std::chrono::microseconds most) {
  if (g_running.load() == 0)
    return;
  g_waiting.fetch_add(1);
  {
    std::unique_lock<std::mutex> hold(NoneRunningLock());
    NoneRunning().wait_for(hold, most, [] { return g_running.load() == 0; });
  }
  g_waiting.fetch_sub(1);
}

bool HostCallbacksHeldSince(uint64_t ended_before) {
  return g_running.load() != 0 && g_ended.load() == ended_before;
}

}  // namespace nbase
