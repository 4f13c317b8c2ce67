#include "yub_service/core_pace.h"

#include "extension/thread/framework_thread.h"

namespace yub {
namespace service {

namespace {

// Tickets out beyond which a host's call waits for the core thread: enough
// to keep that thread busy, and a queue it works through in a fraction of a
// second even where each task costs a millisecond or more (a loaded machine,
// a host's answer callback under its mutex), so a logout queued behind it is
// not held up.
constexpr size_t kMostQueued = 256;
// How long the core thread may return no ticket before a waiting call goes
// on: far more than one task takes, even with the thread descheduled on a
// loaded machine, so that calls do not go on merely because it was slow, and
// short enough for a host whose callback waits for what its caller holds.
constexpr std::chrono::milliseconds kStill{20};

// The library's threads carry a framework thread's record; a host's do not.
bool OnHostThread() { return !nbase::FrameworkThread::IsTlsDataSet(); }

}  // namespace

CorePace& CorePace::Get() {
  static CorePace* const pace = new CorePace(kMostQueued, kStill);
  return *pace;
}

CorePace::Ticket CorePace::Take() {
  if (queued_.load() >= most_ && OnHostThread())
    Wait();
  queued_.fetch_add(1);
  return Ticket(static_cast<void*>(this), [](void* pace) { static_cast<CorePace*>(pace)->Return(); });
}

void CorePace::Wait() {
  std::unique_lock<std::mutex> hold(lock_);
  waiting_.fetch_add(1);
  while (queued_.load() >= most_) {
    const uint64_t before = returned_.load();
    if (room_.wait_for(hold, still_, [this] { return queued_.load() < most_; }))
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

}  // namespace service
}  // namespace yub
