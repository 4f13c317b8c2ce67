/*
 * Polls a condition on the calling thread, sleeping a millisecond between checks. One wait has a
 * fixed deadline, the other a deadline that moves with progress.
 */
#include "support/poll_until.h"

#include <thread>

namespace testing_support {

bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // Past the deadline the condition gets one last check, as it may have come true since the loop
    // tested it.
    if (std::chrono::steady_clock::now() > give_up)
      return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool PollWhileProgressing(const std::function<bool()>& done, const std::function<long long()>& progress,
                          std::chrono::milliseconds idle_limit) {
  long long seen = progress();
  auto give_up = std::chrono::steady_clock::now() + idle_limit;
  while (!done()) {
    const long long now_seen = progress();
    // Any change counts, a falling value too, and restarts the full idle limit.
    if (now_seen != seen) {
      seen = now_seen;
      give_up = std::chrono::steady_clock::now() + idle_limit;
    } else if (std::chrono::steady_clock::now() > give_up) {
      return done();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace testing_support
