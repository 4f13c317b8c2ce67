#include "yub_lib/helper/core_pace.h"

#include <chrono>

#include "extension/thread/thread_manager.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

namespace {

// Tickets out beyond which a host call waits for the core thread: a queue
// the core thread works through in well under a second, whatever each task
// costs on a loaded machine, so a logout queued behind it is not held up.
constexpr size_t kMostQueued = 1024;
// How long the core thread may run nothing before a waiting call goes on.
constexpr std::chrono::milliseconds kStill{2};

}  // namespace

CorePace& CorePace::Get() {
  static CorePace* const pace = new CorePace;
  return *pace;
}

CorePace::Ticket CorePace::Take() {
  if (queued_.load() >= kMostQueued && !nbase::ThreadManager::IsCurrentThread(service::kThreadCore))
    Wait();
  queued_.fetch_add(1);
  return Ticket(static_cast<void*>(this), [](void* pace) { static_cast<CorePace*>(pace)->Return(); });
}

void CorePace::Wait() {
  std::unique_lock<std::mutex> hold(lock_);
  waiting_.fetch_add(1);
  while (queued_.load() >= kMostQueued) {
    const uint64_t before = returned_.load();
    if (room_.wait_for(hold, kStill, [this] { return queued_.load() < kMostQueued; }))
      break;
    if (returned_.load() == before)
      break;
  }
  waiting_.fetch_sub(1);
}

void CorePace::Return() {
  queued_.fetch_sub(1);
  returned_.fetch_add(1);
  if (waiting_.load() == 0)
    return;
  // Taken so that a caller between its check and its wait cannot miss it.
  std::lock_guard<std::mutex> hold(lock_);
  room_.notify_one();
}

}  // namespace yub
