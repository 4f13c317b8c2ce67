#include "core/core/core_pace.h"

#include "extension/thread/cleanup_answers.h"
#include "extension/thread/framework_thread.h"
#include "extension/thread/host_callbacks.h"

namespace base {
namespace core {

namespace {

// The library's threads carry a framework thread's record; a host's do not.
bool OnHostThread() { return !nbase::FrameworkThread::IsTlsDataSet(); }

}  // namespace

CorePace::Ticket CorePace::Take() {
  // Under a clean-up the door lets no new call in, and what takes a place on
  // a host's thread is the clean-up itself answering what its library owed
  // (each answer a place while the sends it ends still hold theirs) or a
  // call it waits for to leave: none of them may wait for places to come
  // back.
  if (queued_.load() >= most_ && OnHostThread() && !nbase::CleanupUnderWay())
    Wait();
  queued_.fetch_add(1);
  return Ticket(static_cast<void*>(this), [](void* pace) { static_cast<CorePace*>(pace)->Return(); });
}

void CorePace::Wait() {
  std::unique_lock<std::mutex> hold(lock_);
  waiting_.fetch_add(1);
  std::chrono::steady_clock::time_point last_return = std::chrono::steady_clock::now();
  while (queued_.load() >= most_) {
    const uint64_t before = returned_.load();
    // Another call already waited out the patience and none came back
    // since: the thread (its server) answers nothing now, and each call
    // waiting for it again would only make the host crawl.
    if (stalled_at_.load() == before)
      break;
    const uint64_t ended_before = nbase::HostCallbacksEnded();
    if (room_.wait_for(hold, still_, [this] { return queued_.load() < most_; }))
      break;
    const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    if (returned_.load() != before) {
      last_return = now;
      continue;
    }
    if (nbase::HostCallbacksHeldSince(ended_before))
      break;
    if (now - last_return >= PatienceNow(hold)) {
      stalled_at_.store(before);
      break;
    }
  }
  waiting_.fetch_sub(1);
}

std::chrono::milliseconds CorePace::PatienceNow(std::unique_lock<std::mutex>& hold) {
  // A clean-up waits for the calls inside its library: none of them waits
  // for a server meanwhile.
  if (!server_there_ || nbase::CleanupUnderWay())
    return patience_;
  // Asked without the lock: it may look at a core, which must not go down
  // (its threads joined) while returns wait for the lock.
  hold.unlock();
  const bool there = server_there_();
  hold.lock();
  return there ? patience_while_there_ : patience_;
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

}  // namespace core
}  // namespace base
