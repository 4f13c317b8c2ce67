// Who invited whom: answered from team.db, completed from the server in
// batches where unknown. The server is a team service whose inviter request
// answers from a script.
#include <functional>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extension/db/sqlite_statement.h"
#include "support/numbered_thread.h"
#include "support/scoped_core_zero.h"
#include "yub_service/service/team/team_db.h"
#include "yub_service/service/team/team_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace {

using base::core::Property;
using yub::service::TeamDB;
using InvitorMap = std::map<std::string, std::string>;

// Answers inviter requests as the script says and records their sizes.
class ScriptedTeamService : public yub::service::TeamService {
 public:
  // Answers on the calling thread before it returns, so the caller's callback may already have run
  // when the request call comes back. A code other than 200 goes out with an empty map.
  void Invoke_GetTListInvitor(const std::string& tid, const std::list<std::string>& accids,
                              const yub::service::TeamInvitorCallback& callback) override {
    int32_t code = 200;
    {
      // The lock covers the bookkeeping alone. It is released before the callback runs, so a
      // callback that asks for the next batch or reads batches() does not block on this
      // non-recursive mutex.
      std::lock_guard<std::mutex> hold(lock_);
      batches_.push_back(accids.size());
      // The size after the push is the batch's number counted from 1, so the initial fail_batch_
      // of 0 matches no batch.
      if (fail_batch_ == static_cast<int>(batches_.size()))
        code = 500;
    }
    InvitorMap invitors;
    if (code == 200)
      for (const std::string& accid : accids)
        invitors[accid] = "inviter-of-" + accid;
    callback(code, tid, invitors);
  }
  std::vector<size_t> batches() {
    std::lock_guard<std::mutex> hold(lock_);
    return batches_;
  }
  // Written without the lock, so set it before the lookup starts.
  void FailBatch(int number) { fail_batch_ = number; }

 private:
  std::mutex lock_;
  std::vector<size_t> batches_;
  int fail_batch_ = 0;
};

// A code of -1 means that no answer was filled in; it differs from the 0 the store gives for a
// team without members.
struct Answer {
  int32_t code = -1;
  InvitorMap invitors;
};

class TeamInvitorLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    // The delay is a static setting that outlives the fixture, which is why TearDown puts 500 ms
    // back for whatever runs next in the process.
    TeamDB::SetInvitorBatchDelay(base::TimeDelta::FromMilliseconds(1));
    // Handed to the core by plain pointer; the fixture keeps its copy to script the service and
    // read the batches, and does not delete it.
    service_ = new ScriptedTeamService;
    ASSERT_TRUE(core_.core()->RegisterService(service_));
  }
  void TearDown() override { TeamDB::SetInvitorBatchDelay(base::TimeDelta::FromMilliseconds(500)); }

  static TeamDB* store() { return TeamDB::GetInstance(); }

  // `count` valid members of team 9 whose inviters are not known yet.
  void Unknown(int count) {
    std::list<std::string> accids;
    for (int i = 0; i < count; ++i)
      accids.push_back("u" + std::to_string(i));
    ASSERT_TRUE(store()->SaveTeamData(Property({{1, "9"}, {8, "1"}, {13, "1"}})));
    // The single space in field 14 marks an inviter as unknown. An empty string would not do: it
    // counts as a known answer and triggers no fetch.
    ASSERT_TRUE(store()->SaveUsersData(accids, Property({{1, "9"}, {4, "0"}, {9, "1"}, {14, " "}})));
  }

  Answer Ask(const std::list<std::string>& accids, const std::string& tid = "9") {
    // Shared with the callback by value, so an answer arriving after this function has stopped
    // waiting still finds a live promise.
    auto promise = std::make_shared<std::promise<Answer>>();
    team_thread_.Run([&] {
      store()->GetTListInvitor(tid, accids, [promise](int32_t code, const std::string&, const InvitorMap& map) {
        promise->set_value(Answer{code, map});
      });
    });
    auto future = promise->get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return future.valid() ? future.get() : Answer();
  }

  // Declared before the threads and therefore destroyed after them; keep this order.
  testing_support::ScopedCoreZero core_{"me"};
  testing_support::NumberedThread core_thread_{yub::service::kThreadCore, "core"};
  testing_support::NumberedThread team_thread_{yub::service::kThreadTeamIO, "team"};
  ScriptedTeamService* service_ = nullptr;
};

TEST_F(TeamInvitorLookup, KnownInvitersAreAnsweredFromTheStore) {
  // Field 3 is the account, 4 the member type, 9 the valid flag and 14 the inviter. The quotes in
  // the last row check that such names survive both the write and the lookup.
  ASSERT_TRUE(store()->SaveUsersData("9", {Property({{3, "a"}, {4, "0"}, {9, "1"}, {14, "boss"}}),
                                           Property({{3, "b"}, {4, "1"}, {9, "1"}, {14, ""}}),
                                           Property({{3, "applicant"}, {4, "3"}, {9, "1"}, {14, "x"}}),
                                           Property({{3, "gone"}, {4, "0"}, {9, "0"}, {14, "x"}}),
                                           Property({{3, "o'q"}, {4, "2"}, {9, "1"}, {14, "it's"}})}));
  const Answer answer = Ask({"a", "b", "applicant", "gone", "stranger", "o'q"});
  EXPECT_EQ(answer.code, 200);
  // Three of the six names drop out: "applicant" for its type 3, "gone" for its valid flag 0, and
  // "stranger" because it has no row. "b" stays, with an empty inviter.
  EXPECT_EQ(answer.invitors, (InvitorMap{{"a", "boss"}, {"b", ""}, {"o'q", "it's"}}));
  EXPECT_TRUE(service_->batches().empty());
  EXPECT_EQ(Ask({}, "12345").code, 0) << "a team without members";
}

TEST_F(TeamInvitorLookup, UnknownInvitersAreFetchedInBatchesAndStored) {
  Unknown(450);
  // An empty account list asks for the whole team.
  const Answer answer = Ask({});
  EXPECT_EQ(answer.code, 200);
  // At most 200 accounts go into one request, so 450 become 200 + 200 + 50.
  EXPECT_EQ(service_->batches(), (std::vector<size_t>{200, 200, 50}));
  ASSERT_EQ(answer.invitors.size(), 450u);
  EXPECT_EQ(answer.invitors.at("u7"), "inviter-of-u7");
  Property member;
  // Read back from the store, since the answer alone would not show that the fetched inviters were
  // saved.
  ASSERT_TRUE(store()->GetTeamUserInfo("9", "u7", member));
  EXPECT_EQ(member.get_string(14), "inviter-of-u7");
  EXPECT_TRUE(store()->CheckIsTlistFillInvitorAccIDOver("9"));
}

TEST_F(TeamInvitorLookup, AFailedBatchEndsTheFetchAndStoresNothing) {
  Unknown(450);
  // The second request gets 500, so the remaining 50 accounts are not asked for.
  service_->FailBatch(2);
  const Answer answer = Ask({});
  EXPECT_EQ(answer.code, 500);
  EXPECT_EQ(service_->batches(), (std::vector<size_t>{200, 200}));
  ASSERT_EQ(answer.invitors.size(), 450u);
  // The lookup still lists the 450 members, but u0 carries the space written by Unknown instead of
  // a fetched name.
  EXPECT_EQ(answer.invitors.at("u0"), " ") << "as read from the store";
  EXPECT_FALSE(store()->CheckIsTlistFillInvitorAccIDOver("9"));
}

TEST_F(TeamInvitorLookup, TeamsOfAnOlderFileAreCompletedOnceForEveryWaitingQuery) {
  Unknown(3);
  {
    // A file that never had the row: its teams are seeded at the next open.
    std::lock_guard<std::recursive_mutex> hold(store()->db_lock());
    ASSERT_EQ(0, store()->db().Query("DELETE FROM runtime_data"));
  }
  // Reopening comes after the block above so that the database lock is no longer held here.
  ASSERT_TRUE(store()->CloseDB());
  ASSERT_TRUE(store()->CreateDB());
  std::promise<Answer> first;
  std::promise<Answer> second;
  // Both queries are made in one task, back to back, so that the second can join the completion
  // the first one needs. The promises live on this stack; the two get() calls below keep them
  // alive until both are answered.
  team_thread_.Run([&] {
    store()->GetTListInvitor("9", {"u1"}, [&first](int32_t code, const std::string&, const InvitorMap& map) {
      first.set_value(Answer{code, map});
    });
    store()->GetTListInvitor("9", {"u2"}, [&second](int32_t code, const std::string&, const InvitorMap& map) {
      second.set_value(Answer{code, map});
    });
  });
  const Answer one = first.get_future().get();
  const Answer two = second.get_future().get();
  EXPECT_EQ(service_->batches(), std::vector<size_t>{3}) << "one fetch of the whole team";
  EXPECT_EQ(one.code, 200);
  EXPECT_EQ(one.invitors.size(), 3u) << "the first query is answered for every member";
  // Unlike the first, the second query gets just the account it named.
  EXPECT_EQ(two.invitors, (InvitorMap{{"u2", "inviter-of-u2"}}));
  // The team left the list: the file's next open finds none to complete.
  ASSERT_TRUE(store()->CloseDB());
  ASSERT_TRUE(store()->CreateDB());
  EXPECT_EQ(Ask({"u1"}).invitors.at("u1"), "inviter-of-u1");
  // Still the one batch from before the reopen, so u1 came from the store.
  EXPECT_EQ(service_->batches().size(), 1u);
}

TEST_F(TeamInvitorLookup, TheServiceRefusesTeamsTheAccountIsNotIn) {
  std::promise<int32_t> refused;
  service_->Invoke_QueryMemberInvitorFromDB("", {}, [&refused](int32_t code, const std::string&, const InvitorMap&) {
    refused.set_value(code);
  });
  EXPECT_EQ(refused.get_future().get(), 414);
  // Field 13 is "0" here where Unknown writes "1"; that difference alone turns the stored team
  // into one the service refuses with 414, the same code as for an empty team id.
  ASSERT_TRUE(store()->SaveTeamData(Property({{1, "8"}, {8, "1"}, {13, "0"}})));
  std::promise<int32_t> left;
  service_->Invoke_QueryMemberInvitorFromDB("8", {}, [&left](int32_t code, const std::string&, const InvitorMap&) {
    left.set_value(code);
  });
  EXPECT_EQ(left.get_future().get(), 414);
}

}  // namespace
