// The process-wide count of host callbacks: a thread giving way to the host
// callbacks running elsewhere wakes as the last one ends, and never waits
// past its bound for one that does not.
#include "extension/thread/host_callbacks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A host callback held on a thread of its own until let go.
class HeldCallback {
 public:
  HeldCallback() {
    thread_ = std::thread([this] {
      nbase::HostCallbackMark mark;
      std::unique_lock<std::mutex> hold(lock_);
      running_ = true;
      changed_.notify_all();
      changed_.wait(hold, [this] { return released_; });
    });
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return running_; });
  }
  ~HeldCallback() {
    Release();
    thread_.join();
  }
  void Release() {
    std::lock_guard<std::mutex> hold(lock_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool running_ = false;
  bool released_ = false;
  std::thread thread_;
};

TEST(HostCallbacks, AWaitEndsWhenTheLastRunningCallbackEnds) {
  auto first = std::make_unique<HeldCallback>();
  auto second = std::make_unique<HeldCallback>();
  EXPECT_EQ(nbase::HostCallbacksRunningNow(), 2);
  const uint64_t ended_before = nbase::HostCallbacksEnded();
  EXPECT_TRUE(nbase::HostCallbacksHeldSince(ended_before));

  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    nbase::WaitWhileHostCallbacksRun(std::chrono::minutes(10));
    returned.store(true);
  });
  first.reset();
  // One still runs: the waiter is not woken for good by the first end.
  EXPECT_FALSE(nbase::HostCallbacksHeldSince(ended_before));
  second->Release();
  waiter.join();
  EXPECT_TRUE(returned.load());
  second.reset();
  EXPECT_EQ(nbase::HostCallbacksRunningNow(), 0);
  EXPECT_EQ(nbase::HostCallbacksEnded(), ended_before + 2);
}

TEST(HostCallbacks, AWaitGoesOnAfterItsBoundWhileACallbackIsHeldAndAtOnceWhenNoneRuns) {
  const Clock::time_point none_start = Clock::now();
  nbase::WaitWhileHostCallbacksRun(std::chrono::minutes(10));
  EXPECT_LT(Clock::now() - none_start, std::chrono::minutes(1));

  HeldCallback held;
  const auto bound = std::chrono::milliseconds(30);
  const Clock::time_point start = Clock::now();
  nbase::WaitWhileHostCallbacksRun(bound);
  EXPECT_GE(Clock::now() - start, bound);
  EXPECT_EQ(nbase::HostCallbacksRunningNow(), 1);
}

}  // namespace
