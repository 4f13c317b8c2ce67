// A bound on a test's round whose hang could not be taken back (a clean-up
// waiting for ever): past it the whole program aborts, naming the round,
// since waiting on would hang the suite.
#ifndef TESTS_SUPPORT_ROUND_LIMIT_H_
#define TESTS_SUPPORT_ROUND_LIMIT_H_

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace testing_support {

class RoundLimit {
 public:
  RoundLimit(std::string what, std::chrono::seconds limit);
  ~RoundLimit();
  RoundLimit(const RoundLimit&) = delete;
  RoundLimit& operator=(const RoundLimit&) = delete;

 private:
  void Watch(std::chrono::seconds limit);

  std::string what_;
  std::mutex lock_;
  std::condition_variable done_changed_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_ROUND_LIMIT_H_
