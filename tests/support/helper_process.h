// How long a test waits for a helper process it started.
#ifndef TESTS_SUPPORT_HELPER_PROCESS_H_
#define TESTS_SUPPORT_HELPER_PROCESS_H_

#include <chrono>

namespace testing_support {

// The one bound on every wait for a helper process (a peer client of the
// libraries, a second desktop client, the development server or stand-in
// services as programs, a lock holder) to start, answer, log in or end. A
// sanitizer build's process can need tens of seconds for that on a loaded
// machine, and a fresh one started and logged in beside a whole sanitizer
// suite on every core took a minute; every wait ends as soon as the process
// answers, so the bound only stops a broken test from hanging and never times
// anything.
inline constexpr std::chrono::milliseconds kHelperProcessLimit{120000};
// The same bound for waits that count milliseconds in an int (Qt's).
inline constexpr int kHelperProcessMs = static_cast<int>(kHelperProcessLimit.count());

}  // namespace testing_support

#endif  // TESTS_SUPPORT_HELPER_PROCESS_H_
