/*
 * A thread of its own sleeps on a condition variable until the destructor sets done_, and aborts
 * the process if the limit passes first.
 */
#include "support/round_limit.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace testing_support {

RoundLimit::RoundLimit(std::string what, std::chrono::seconds limit)
    : what_(std::move(what)), thread_([this, limit] { Watch(limit); }) {}

RoundLimit::~RoundLimit() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    done_ = true;
  }
  done_changed_.notify_all();
  thread_.join();
}

void RoundLimit::Watch(std::chrono::seconds limit) {
  std::unique_lock<std::mutex> hold(lock_);
  // The predicate covers a done_ set before this wait began, as well as spurious wake-ups.
  if (!done_changed_.wait_for(hold, limit, [this] { return done_; })) {
    fprintf(stderr, "%s did not end within %lld s\n", what_.c_str(), static_cast<long long>(limit.count()));
    std::abort();
  }
}

}  // namespace testing_support
