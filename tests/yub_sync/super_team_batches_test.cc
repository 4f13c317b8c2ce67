/*
 * Checks how the helper splits a team list into batches and sends them one by one as answers come
 * in. Tests drive the helper through OnCore; Recorder copies each batch into sent_ under lock_,
 * and AnswerAll plays the server until nothing waits. The expected sizes show at most six teams to
 * a batch, at most four of them large.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/synchronization/waitable_event.h"
#include "extension/thread/framework_thread.h"
#include "extension/thread/thread_manager.h"
#include "yub_service/service/sync/super_team_list_sync_helper.h"
#include "yub_service/yub_service_core_manager.h"

namespace sync_test {
namespace {

using yub::service::SuperTeamSyncMap;
using yub::service::SuperTListSyncHelper;
using yub::service::TeamSyncMap;

// The helper posts its batches to the core thread; a thread of that number
// stands in for it.
class SuperTeamBatches : public ::testing::Test {
 protected:
  SuperTeamBatches() : thread_(base::extension::CreateFrameworkThread(yub::service::kThreadCore, "core")) {
    EXPECT_TRUE(thread_->Start());
    thread_->WaitUntilThreadStarted();
  }
  // The order matters: queued tasks may still use the helper, so they run first, and the thread
  // stops last.
  ~SuperTeamBatches() override {
    Flush();
    helper_.reset();
    thread_->Stop();
  }
  void Flush() {
    base::WaitableEvent done(false, false);
    // Waits only if the post was accepted, since otherwise nobody would signal. Tasks queued
    // earlier have run by then.
    if (nbase::ThreadManager::PostTask(yub::service::kThreadCore, [&done] { done.Signal(); }))
      done.Wait();
  }
  // Runs `step` on the core thread and waits for what it posted.
  void OnCore(const std::function<void()>& step) {
    base::WaitableEvent done(false, false);
    nbase::ThreadManager::PostTask(yub::service::kThreadCore, [&] {
      step();
      done.Signal();
    });
    done.Wait();
    // Covers tasks that step itself posted, but not what those post in turn.
    Flush();
  }
  SuperTListSyncHelper::SendBatch Recorder() {
    return [this](const TeamSyncMap& batch) {
      std::lock_guard<std::mutex> hold(lock_);
      sent_.push_back(batch);
    };
  }
  std::vector<TeamSyncMap> sent() {
    std::lock_guard<std::mutex> hold(lock_);
    return sent_;
  }
  // Sends every batch by answering each in turn; false from the last answer.
  void AnswerAll() {
    bool more = true;
    while (more)
      OnCore([&] { more = helper_->OnSyncTListResponce(); });
  }

  std::unique_ptr<nbase::FrameworkThread> thread_;
  std::unique_ptr<SuperTListSyncHelper> helper_ = std::make_unique<SuperTListSyncHelper>();
  std::mutex lock_;
  std::vector<TeamSyncMap> sent_;
};

// Ids run from first to first + count - 1 and each value is ten times the id: Teams(200, 7, 500)
// ends with "206" holding 2060. A count of 0 gives an empty map.
SuperTeamSyncMap Teams(int first, int count, int32_t capacity) {
  SuperTeamSyncMap teams;
  for (int id = first; id < first + count; ++id)
    teams[std::to_string(id)] = {static_cast<uint64_t>(id) * 10, capacity};
  return teams;
}

std::vector<size_t> Sizes(const std::vector<TeamSyncMap>& batches) {
  std::vector<size_t> sizes;
  for (const TeamSyncMap& batch : batches)
    sizes.push_back(batch.size());
  return sizes;
}

// The two large teams take four small ones, 200 to 203, to fill a batch of six; the other three
// follow in the second.
TEST_F(SuperTeamBatches, LargeTeamsToppedUpWithSmallOnes) {
  SuperTeamSyncMap teams = Teams(100, 2, 3000);
  SuperTeamSyncMap small = Teams(200, 7, 500);
  teams.insert(small.begin(), small.end());
  OnCore([&] { helper_->DoSyncTList(teams, Recorder()); });
  // One request at a time: the second waits for the first one's answer.
  ASSERT_EQ(sent().size(), 1u);
  AnswerAll();
  const std::vector<TeamSyncMap> batches = sent();
  ASSERT_EQ(Sizes(batches), (std::vector<size_t>{6, 3}));
  EXPECT_EQ(batches[0].count("100"), 1u);
  EXPECT_EQ(batches[0].count("101"), 1u);
  for (const char* id : {"200", "201", "202", "203"})
    EXPECT_EQ(batches[0].count(id), 1u) << id;
  for (const char* id : {"204", "205", "206"})
    EXPECT_EQ(batches[1].count(id), 1u) << id;
  EXPECT_EQ(batches[1].at("206"), 2060u);
}

TEST_F(SuperTeamBatches, SizesByMix) {
  struct Case {
    int large;
    int small;
    std::vector<size_t> sizes;
  };
  // Capacities 2000 and 1999 sit on either side of the large limit. With nine large and one small,
  // the first batch holds four large plus the small one, then come four and one.
  const Case cases[] = {
      {5, 0, {4, 1}},
      {0, 13, {6, 6, 1}},
      {4, 2, {6}},
      {9, 1, {5, 4, 1}},
      {1, 0, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.large) + " large, " + std::to_string(c.small) + " small");
    {
      // The helper is shared by all cases; AnswerAll has emptied it, so only the record needs a
      // reset.
      std::lock_guard<std::mutex> hold(lock_);
      sent_.clear();
    }
    SuperTeamSyncMap teams = Teams(1000, c.large, 2000);
    SuperTeamSyncMap small = Teams(5000, c.small, 1999);
    teams.insert(small.begin(), small.end());
    OnCore([&] { helper_->DoSyncTList(teams, Recorder()); });
    AnswerAll();
    EXPECT_EQ(Sizes(sent()), c.sizes);
  }
}

TEST_F(SuperTeamBatches, UnansweredBatchesGoFirstUntilCleared) {
  OnCore([&] { helper_->DoSyncTList(Teams(100, 12, 500), Recorder()); });
  ASSERT_EQ(sent().size(), 1u);
  // A second sync while the first one's second batch still waits.
  OnCore([&] { helper_->DoSyncTList(Teams(300, 1, 500), Recorder()); });
  // The new sync sends at once, but what goes out is the older waiting batch, 106 to 111; team 300
  // comes after it.
  ASSERT_EQ(sent().size(), 2u);
  EXPECT_EQ(sent()[1].count("106"), 1u);
  EXPECT_EQ(sent()[1].size(), 6u);
  AnswerAll();
  EXPECT_EQ(Sizes(sent()), (std::vector<size_t>{6, 6, 1}));

  // Cleared at a new sync, only the new teams are sent.
  {
    std::lock_guard<std::mutex> hold(lock_);
    sent_.clear();
  }
  OnCore([&] { helper_->DoSyncTList(Teams(100, 12, 500), Recorder()); });
  // Clear drops the waiting 106 to 111, so the sizes are 6 and 1 instead of the 6, 6, 1 above.
  OnCore([&] {
    helper_->Clear();
    helper_->DoSyncTList(Teams(300, 1, 500), Recorder());
  });
  AnswerAll();
  ASSERT_EQ(Sizes(sent()), (std::vector<size_t>{6, 1}));
  EXPECT_EQ(sent()[1].count("300"), 1u);
}

}  // namespace
}  // namespace sync_test
