#include "c_sdk/common/yub_api_door.h"

#include <system_error>

#include "c_sdk/common/yub_api_answer_later.h"

namespace yub {
namespace capi {
inline namespace YUB_CAPI_LIBRARY_NAMESPACE {

namespace {

// The calls this thread is inside of: a clean-up called from inside another
// call (a host callback run inside it) does not wait for itself.
thread_local int t_inside = 0;

}  // namespace

Door& Door::Get() {
  // Never destroyed: a host thread may still knock while the process ends.
  static Door* const door = new Door;
  return *door;
}

bool Door::Lets(Kind kind) const {
  return state_ == State::kOpen || (state_ == State::kClosed && kind == Kind::kStart);
}

void Door::CountIn() {
  ++inside_;
  ++t_inside;
}

void Door::Leave() {
  std::lock_guard<std::mutex> hold(lock_);
  --inside_;
  --t_inside;
  changed_.notify_all();
}

bool Door::MayWaitHere() const {
  return t_inside == 0 && !InsideHostCallback() && closer_ != std::this_thread::get_id();
}

bool Door::Close() {
  std::unique_lock<std::mutex> hold(lock_);
  if (state_ == State::kClosing && MayWaitHere()) {
    const unsigned long running = finished_;
    changed_.wait(hold, [this, running] { return finished_ != running; });
    return false;
  }
  if (state_ != State::kOpen)
    return false;
  state_ = State::kClosing;
  closer_ = std::this_thread::get_id();
  try {
    answerer_ = std::thread([this] { AnswerRefusals(); });
  } catch (const std::system_error&) {
    // No thread: Finish answers them, still before the clean-up returns.
  }
  changed_.wait(hold, [this] { return inside_ == t_inside; });
  return true;
}

void Door::Finish(After after) {
  std::unique_lock<std::mutex> hold(lock_);
  finishing_ = true;
  changed_.notify_all();
  if (answerer_.joinable()) {
    hold.unlock();
    answerer_.join();
    hold.lock();
  }
  // Those refused while the door's thread was ending (or without one) are
  // answered here; the door still refuses and queues meanwhile, and shuts
  // under the same hold of the lock that found nothing left to answer.
  RunQueuedRefusals(hold);
  state_ = after == After::kOpen ? State::kOpen : State::kClosed;
  finishing_ = false;
  closer_ = std::thread::id();
  ++finished_;
  changed_.notify_all();
}

void Door::Open() {
  std::lock_guard<std::mutex> hold(lock_);
  if (state_ == State::kClosed)
    state_ = State::kOpen;
}

void Door::AnswerLater(std::function<void()> answer) {
  std::lock_guard<std::mutex> hold(lock_);
  if (state_ != State::kClosing || !answer)
    return;
  refusals_.push_back(std::move(answer));
  changed_.notify_all();
}

void Door::AnswerRefusals() {
  std::unique_lock<std::mutex> hold(lock_);
  while (true) {
    changed_.wait(hold, [this] { return !refusals_.empty() || finishing_; });
    if (refusals_.empty())
      return;
    RunQueuedRefusals(hold);
  }
}

void Door::RunQueuedRefusals(std::unique_lock<std::mutex>& hold) {
  while (!refusals_.empty()) {
    std::function<void()> answer = std::move(refusals_.front());
    refusals_.pop_front();
    // The host's callback runs without the door's lock: it may call again,
    // but not clean up (it is a host callback).
    hold.unlock();
    {
      HostCallbackScope host_runs;
      answer();
    }
    hold.lock();
  }
}

}  // namespace YUB_CAPI_LIBRARY_NAMESPACE
}  // namespace capi
}  // namespace yub
