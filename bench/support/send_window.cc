/*
 * Limits a sender through one count of unanswered sends, guarded by a mutex: BeforeSend raises it
 * once there is room, Answered lowers it and wakes the waiters, and WaitAll waits for zero.
 */
#include "bench/support/send_window.h"

namespace bench_support {

SendWindow::SendWindow(int sends, int in_flight) : window_(in_flight), sent_at_(static_cast<size_t>(sends)) {}

void SendWindow::BeforeSend(int index) {
  std::unique_lock<std::mutex> hold(lock_);
  // The window must be at least 1: with 0 the test 0 < 0 never holds and the first send blocks
  // forever.
  changed_.wait(hold, [&] { return unanswered_ < window_; });
  ++unanswered_;
  sent_at_[static_cast<size_t>(index)] = Clock::now();
}

void SendWindow::Answered(int index, bool ok) {
  // Taken before the lock, so time spent waiting for the mutex does not count as latency.
  const Clock::time_point now = Clock::now();
  std::lock_guard<std::mutex> hold(lock_);
  if (!ok)
    ++errors_;
  if (index >= 0 && index < static_cast<int>(sent_at_.size())) {
    const Clock::duration latency = now - sent_at_[static_cast<size_t>(index)];
    latencies_us_.push_back(std::chrono::duration<double, std::micro>(latency).count());
  }
  --unanswered_;
  // BeforeSend and WaitAll wait on the same variable for different conditions, so all waiters are
  // woken.
  changed_.notify_all();
}

bool SendWindow::WaitAll() {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, std::chrono::minutes(2), [&] { return unanswered_ == 0; });
}

}  // namespace bench_support
