// Mark-reads held until the rows of what they acknowledge are stored: what
// is sent, when, and what a logout's wait sends before it goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/time/time.h"
#include "yub_service/service/notify/held_mark_reads.h"

namespace sync_test {
namespace {

using yub::service::HeldMarkReads;
using yub::service::MarkReadRelease;

// The test's thread stands in for the core thread: posted tasks wait in a
// list until it runs them.
class HeldMarkReadsTest : public ::testing::Test {
 protected:
  HeldMarkReadsTest()
      : held_(std::make_shared<HeldMarkReads>(
            [this](uint8_t sid, uint8_t, std::list<uint64_t> keys) {
              ++requests_;
              for (uint64_t key : keys)
                sent_.push_back(static_cast<int>(key) + (sid == 8 ? 100 : 0));
            },
            [this](std::function<void()> task) {
              std::lock_guard<std::mutex> hold(lock_);
              posted_.push_back(std::move(task));
              return true;
            })) {}

  // A mark-read of kind (7, 2); sent as its id.
  MarkReadRelease Hold(int id) { return held_->Hold(7, 2, {static_cast<uint64_t>(id)}); }
  void Follow(int id) { held_->Follow(7, 2, {static_cast<uint64_t>(id)}); }
  void RunPosted() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard<std::mutex> hold(lock_);
      tasks.swap(posted_);
    }
    for (auto& task : tasks)
      task();
  }

  std::mutex lock_;
  std::vector<std::function<void()>> posted_;
  std::vector<int> sent_;
  int requests_ = 0;
  std::shared_ptr<HeldMarkReads> held_;
};

TEST_F(HeldMarkReadsTest, SendsWhatIsFreedToSendOnceInTheOrderHeld) {
  MarkReadRelease first = Hold(1);
  MarkReadRelease second = Hold(2);
  MarkReadRelease third = Hold(3);
  std::thread history([&] {
    third(true);
    second(false);  // not stored: left with the server
    first(true);
    first(false);   // the first call counts
    third(true);
  });
  history.join();
  EXPECT_TRUE(sent_.empty()) << "sent off the core thread";
  RunPosted();
  EXPECT_EQ(sent_, (std::vector<int>{1, 3}));
  EXPECT_EQ(held_->pending(), 0u);
}

// What is freed together goes as one request per kind, in the order held.
TEST_F(HeldMarkReadsTest, WhatIsFreedTogetherGoesAsOneRequestPerKind) {
  MarkReadRelease first = Hold(1);
  MarkReadRelease other_kind = held_->Hold(8, 2, {5});
  MarkReadRelease second = Hold(2);
  first(true);
  other_kind(true);
  second(true);
  // One core task sends all that was freed before it ran: a task for each
  // freed message would cost the core thread a wake-up per received text.
  EXPECT_EQ(posted_.size(), 1u);
  RunPosted();
  EXPECT_EQ(sent_, (std::vector<int>{1, 2, 105}));
  EXPECT_EQ(requests_, 2);
  // Freed after that task began: another one.
  MarkReadRelease third = Hold(3);
  third(true);
  EXPECT_EQ(posted_.size(), 1u);
  RunPosted();
  EXPECT_EQ(sent_, (std::vector<int>{1, 2, 105, 3}));
}

TEST_F(HeldMarkReadsTest, AReleaseLostUnrunDropsItsHold) {
  {
    MarkReadRelease lost = Hold(1);
    MarkReadRelease copy = lost;
  }
  EXPECT_EQ(held_->pending(), 0u);
  EXPECT_TRUE(held_->WaitThenSendReady(base::TimeDelta::FromSeconds(60)));
  RunPosted();
  EXPECT_TRUE(sent_.empty());
}

// The logout's wait: what the history thread frees while it waits is sent
// before it returns (before the logout's request), and not again by the
// tasks the frees posted.
TEST_F(HeldMarkReadsTest, TheWaitSendsWhatIsFreedMeanwhileBeforeItReturns) {
  std::vector<MarkReadRelease> releases;
  for (int id = 1; id <= 50; ++id)
    releases.push_back(Hold(id));
  std::thread history([&] {
    for (MarkReadRelease& release : releases)
      release(true);
  });
  EXPECT_TRUE(held_->WaitThenSendReady(base::TimeDelta::FromSeconds(60)));
  EXPECT_EQ(sent_.size(), 50u);
  history.join();
  RunPosted();
  EXPECT_EQ(sent_.size(), 50u);
}

// A history thread far behind frees the holds one by one, all of them
// together taking longer than the bound: the wait goes on while they come,
// and what it sends before it returns is all of them.
TEST_F(HeldMarkReadsTest, TheWaitLastsWhileHoldsKeepBeingFreed) {
  constexpr int kHolds = 10;
  std::vector<MarkReadRelease> releases;
  for (int id = 1; id <= kHolds; ++id)
    releases.push_back(Hold(id));
  std::thread history([&] {
    for (MarkReadRelease& release : releases) {
      // A fifth of the bound between two commits.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      release(true);
    }
  });
  EXPECT_TRUE(held_->WaitThenSendReady(base::TimeDelta::FromMilliseconds(500)));
  EXPECT_EQ(sent_.size(), static_cast<size_t>(kHolds));
  history.join();
}

// One commit decides a hold and lasts many bounds (the history's syncs are
// slow): the wait goes on while it runs, since the logout's end waits for it
// anyway, and sends its mark-read before it returns. A hold whose commit has
// not begun still ends the wait a bound after the last free.
TEST_F(HeldMarkReadsTest, TheWaitLastsWhileACommitThatDecidesAHoldRuns) {
  const auto bound = std::chrono::milliseconds(50);
  MarkReadRelease committing = Hold(1);
  MarkReadRelease not_begun = Hold(2);
  committing.Committing();
  const auto began = std::chrono::steady_clock::now();
  std::thread history([&] {
    std::this_thread::sleep_until(began + 6 * bound);
    committing(true);
  });
  EXPECT_FALSE(held_->WaitThenSendReady(base::TimeDelta::FromMilliseconds(bound.count())));
  EXPECT_GE(std::chrono::steady_clock::now() - began, 6 * bound) << "gave up while the commit ran";
  EXPECT_EQ(sent_, (std::vector<int>{1}));
  history.join();
  not_begun(true);
  RunPosted();
  EXPECT_EQ(sent_, (std::vector<int>{1, 2}));
}

// A hold never freed within the bound: the wait ends and sends what is
// ready; the late one follows when freed.
TEST_F(HeldMarkReadsTest, TheWaitIsBoundedAndTheLateOneFollows) {
  MarkReadRelease ready = Hold(1);
  MarkReadRelease late = Hold(2);
  ready(true);
  EXPECT_FALSE(held_->WaitThenSendReady(base::TimeDelta::FromMilliseconds(1)));
  EXPECT_EQ(sent_, (std::vector<int>{1}));
  late(true);
  RunPosted();
  EXPECT_EQ(sent_, (std::vector<int>{1, 2}));
}

// A message handed on again while its first copy's row may still be on its
// way: its mark-read waits for every hold made before it, a drop included,
// and goes at once when none waits.
TEST_F(HeldMarkReadsTest, AFollowerWaitsForWhatWasHeldBeforeIt) {
  MarkReadRelease first = Hold(1);
  MarkReadRelease second = Hold(2);
  Follow(10);
  MarkReadRelease later = Hold(3);
  EXPECT_TRUE(sent_.empty());
  first(true);
  RunPosted();
  EXPECT_EQ(sent_, (std::vector<int>{1}));
  second(false);
  RunPosted();
  EXPECT_EQ(sent_, (std::vector<int>{1, 10}));
  Follow(11);
  EXPECT_EQ(sent_, (std::vector<int>{1, 10})) << "a hold made before it still waits";
  later(true);
  RunPosted();
  EXPECT_EQ(sent_, (std::vector<int>{1, 10, 3, 11}));
  Follow(12);
  EXPECT_EQ(sent_.back(), 12) << "nothing held: at once";
}

// The owner gone: releases made later send nothing.
TEST_F(HeldMarkReadsTest, NothingIsSentOnceDropped) {
  MarkReadRelease release = Hold(1);
  held_->DropAll();
  release(true);
  RunPosted();
  EXPECT_TRUE(sent_.empty());
}

}  // namespace
}  // namespace sync_test
