/*
 * Guards one flag with a mutex and a condition variable. Signal sets the flag, and the waits block
 * until they see it; in automatic mode the caller that sees it also clears it under the same lock,
 * so one signal releases one waiter. Signals do not add up: two before a wait count as one.
 */
#include "base/synchronization/waitable_event.h"

#include <chrono>

namespace base {

WaitableEvent::WaitableEvent(ResetPolicy reset_policy, InitialState initial_state)
    : manual_reset_(reset_policy == ResetPolicy::MANUAL),
      signaled_(initial_state == InitialState::SIGNALED) {}

WaitableEvent::WaitableEvent(bool manual_reset, bool initially_signaled)
    : manual_reset_(manual_reset), signaled_(initially_signaled) {}

void WaitableEvent::Signal() {
  // Notified under the lock: a waiter that returns may destroy the event at
  // once, so nothing may touch it after the lock is released.
  std::lock_guard<std::mutex> hold(mutex_);
  signaled_ = true;
  if (manual_reset_)
    cv_.notify_all();
  else
    cv_.notify_one();
}

void WaitableEvent::Reset() {
  std::lock_guard<std::mutex> hold(mutex_);
  signaled_ = false;
}

bool WaitableEvent::IsSignaled() {
  std::lock_guard<std::mutex> hold(mutex_);
  const bool was = signaled_;
  if (!manual_reset_) signaled_ = false;
  return was;
}

void WaitableEvent::Wait() {
  std::unique_lock<std::mutex> hold(mutex_);
  // The predicate covers spurious wakeups and a signal sent before the wait. A Reset that gets the
  // lock before the woken thread sends it back to waiting.
  cv_.wait(hold, [this] { return signaled_; });
  if (!manual_reset_) signaled_ = false;
}

bool WaitableEvent::TimedWait(TimeDelta max_time) {
  std::unique_lock<std::mutex> hold(mutex_);
  const auto wait_for = std::chrono::microseconds(max_time < TimeDelta() ? 0 : max_time.InMicroseconds());
  // An unlimited wait is kept apart because adding the largest duration to the current time could
  // overflow.
  const bool got = max_time.is_max() ? (cv_.wait(hold, [this] { return signaled_; }), true)
                                     : cv_.wait_for(hold, wait_for, [this] { return signaled_; });
  if (got && !manual_reset_) signaled_ = false;
  return got;
}

}  // namespace base
