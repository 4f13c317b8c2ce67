// Waiting for a condition another thread makes true, where there is nothing
// to wait on (a server's records, a store, a library's state).
#ifndef TESTS_SUPPORT_POLL_UNTIL_H_
#define TESTS_SUPPORT_POLL_UNTIL_H_

#include <chrono>
#include <functional>

namespace testing_support {

// Long enough for a loaded sanitizer run; it only keeps a broken test from
// hanging, so a test never uses it to prove that something did not happen.
constexpr std::chrono::milliseconds kPollLimit{30000};

// Checks `done` every millisecond until it holds; false when
// `limit` passed first.
bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kPollLimit);

// The same for a wait whose length follows the work that comes before what
// it waits for (a logout that answers thousands of waiting requests before
// its own answer): it goes on for as long as `progress` keeps changing, and
// is false only once `progress` stood still for `idle_limit` with `done`
// still false.
bool PollWhileProgressing(const std::function<bool()>& done, const std::function<long long()>& progress,
                          std::chrono::milliseconds idle_limit = kPollLimit);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_POLL_UNTIL_H_
